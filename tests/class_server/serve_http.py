"""veltrano-class serve over HTTP, the real program: the teacher's link printed at start and
by teacher-link, a guessed, an expired and a revoked link refused, the cookie's flags under
HTTP and under TLS, the warning without TLS off loopback, and the page's files served.
Usage: serve_http.py (VELTRANO_CLASS_BIN names the program)."""
import http.client
import os
import re
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import time

BIN = os.environ.get("VELTRANO_CLASS_BIN", "veltrano-class")
REQUIRE = os.environ.get("CI") == "true" or os.environ.get("VELTRANO_REQUIRE_TOOLS") == "1"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def wait_for(what, test, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if test():
            return
        time.sleep(0.05)
    raise AssertionError("no " + what)


class Serve:
    def __init__(self, folder, *extra):
        self.folder = folder
        self.store = os.path.join(folder, "class.db")
        self.log = os.path.join(folder, "serve.log")
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(
                [BIN, "serve", "--store", self.store, "--socket",
                 os.path.join(folder, "class.sock"), "--web", os.path.join(folder, "web"),
                 *extra], stderr=log)
        wait_for("teacher's link in the log", lambda: "sign-in?key=" in self.text())
        self.link = re.search(r"(https?)://([^/ ]+)(/teacher/sign-in\?key=\S+)", self.text())
        self.tls = self.link.group(1) == "https"
        self.host, self.port = self.link.group(2).rsplit(":", 1)

    def text(self):
        check(self.process.poll() is None or "sign-in" in open(self.log).read(),
              "serve ended: " + open(self.log).read())
        return open(self.log).read()

    def get(self, path, headers=None, method="GET"):
        if self.tls:
            context = ssl.create_default_context(cafile=os.path.join(self.folder, "cert.pem"))
            context.check_hostname = False
            connection = http.client.HTTPSConnection(self.host, int(self.port), context=context)
        else:
            connection = http.client.HTTPConnection(self.host, int(self.port))
        connection.request(method, path, headers=headers or {})
        response = connection.getresponse()
        body = response.read()
        connection.close()
        return response, body

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        check(self.process.wait(timeout=60) == 0, "serve did not stop with status 0")


def teacher_link(store, *extra):
    run = subprocess.run([BIN, "teacher-link", "--store", store, *extra], capture_output=True,
                         text=True)
    check(run.returncode == 0, run.stderr)
    return run.stdout.strip()


def sign_in(server, path):
    response, body = server.get(path)
    return response.status, response.getheader("Set-Cookie") or "", body


def cookie_of(set_cookie):
    return set_cookie.split(";", 1)[0]


def case_links(folder):
    server = Serve(folder, "--listen", "127.0.0.1:0")
    try:
        start_link = server.link.group(3)
        status, set_cookie, _ = sign_in(server, start_link)
        check(status == 200, f"the start's link: {status}")
        for flag in ("HttpOnly", "SameSite=Strict", "Path=/"):
            check(flag in set_cookie, f"{flag} missing from {set_cookie}")
        check("Secure" not in set_cookie, "Secure on plain HTTP: the browser would drop it")
        cookie = {"Cookie": cookie_of(set_cookie)}
        response, _ = server.get("/teacher/", cookie)
        check(response.status in (200, 404), f"signed in, /teacher/ said {response.status}")
        print("the start's link signs in:", set_cookie)

        # A guessed link: a key of the same shape, one changed letter, none at all.
        key = start_link.split("key=")[1]
        flipped = key[:-1] + ("A" if key[-1] != "A" else "B")
        for guess in ("/teacher/sign-in?key=" + "A" * 43, "/teacher/sign-in?key=" + flipped,
                      "/teacher/sign-in", "/teacher/sign-in?key="):
            status, set_cookie, _ = sign_in(server, guess)
            check(status == 401 and not set_cookie, f"{guess}: {status} {set_cookie}")
        print("guessed links: 401, no cookie")

        # The store keeps no secret: neither the link's nor the cookie's appears in it.
        with open(server.store, "rb") as store:
            data = store.read()
        check(key.encode() not in data and cookie["Cookie"].split("=")[1].encode() not in data,
              "a secret in the store")

        # teacher-link's own links, one that expires.
        link = teacher_link(server.store, "--address", f"http://127.0.0.1:{server.port}")
        status, _, _ = sign_in(server, link.split(server.port, 1)[1])
        check(status == 200, f"teacher-link's link: {status}")
        short = teacher_link(server.store, "--expires", "1s").split(":8080", 1)[1]
        wait_for("expiry of the short link", lambda: sign_in(server, short)[0] == 401)
        print("an expired link: 401")

        # --revoke ends every session and link.
        run = subprocess.run([BIN, "teacher-link", "--store", server.store, "--revoke"],
                             capture_output=True, text=True)
        check(run.returncode == 0, run.stderr)
        response, _ = server.get("/teacher/", cookie)
        check(response.status == 401, f"a revoked session: {response.status}")
        check(sign_in(server, start_link)[0] == 401, "a revoked link still signs in")
        print("revoked: the session and the link answer 401")
    finally:
        server.stop()


def case_tls(folder):
    openssl = shutil.which("openssl")
    if not openssl:
        if REQUIRE:
            raise AssertionError("openssl is needed for the TLS case")
        print("SKIP: no openssl")
        return
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run([openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    server = Serve(folder, "--listen", "127.0.0.1:0", "--tls-cert", cert, "--tls-key", key)
    try:
        check(server.tls, "no https:// link under TLS")
        status, set_cookie, _ = sign_in(server, server.link.group(3))
        check(status == 200 and "Secure" in set_cookie, f"under TLS: {status} {set_cookie}")
        response, body = server.get("/")
        check(response.status == 200 and b"Veltrano" in body, f"the page over TLS: {response.status}")
        print("TLS: the page served, the cookie Secure")
    finally:
        server.stop()
    # A key that is not the certificate's: serve says so and ends with status 1.
    other = os.path.join(folder, "other.pem")
    subprocess.run([openssl, "genrsa", "-out", other, "2048"], check=True, capture_output=True)
    run = subprocess.run([BIN, "serve", "--store", os.path.join(folder, "c2.db"), "--socket",
                          os.path.join(folder, "c2.sock"), "--listen", "127.0.0.1:0",
                          "--tls-cert", cert, "--tls-key", other], capture_output=True, text=True)
    check(run.returncode == 1 and "cannot use the certificate" in run.stderr, run.stderr)


def case_warning(folder):
    server = Serve(folder, "--listen", "0.0.0.0:0")
    try:
        text = server.text()
        check("browsers will not allow the page's offline copy or installation" in text, text)
        response, body = server.get("/")
        check(response.status == 200 and b"Veltrano" in body, "the page on 0.0.0.0")
        print("0.0.0.0 without TLS: warned")
    finally:
        server.stop()
    server = Serve(folder, "--listen", "127.0.0.1:0")
    try:
        check("offline copy" not in server.text(), "warned on loopback")
    finally:
        server.stop()
    # An address in use: status 1, said plainly.
    blocker = Serve(folder, "--listen", "127.0.0.1:0")
    try:
        run = subprocess.run([BIN, "serve", "--store", os.path.join(folder, "c3.db"), "--socket",
                              os.path.join(folder, "c3.sock"), "--listen",
                              f"127.0.0.1:{blocker.port}"], capture_output=True, text=True)
        check(run.returncode == 1 and "cannot listen on" in run.stderr, run.stderr)
    finally:
        blocker.stop()


def main():
    for case in (case_links, case_tls, case_warning):
        with tempfile.TemporaryDirectory(prefix="veltrano-http-") as folder:
            os.makedirs(os.path.join(folder, "web"))
            with open(os.path.join(folder, "web", "index.html"), "w") as page:
                page.write("<!doctype html><title>Veltrano</title>\n")
            print("==", case.__name__)
            case(folder)


if __name__ == "__main__":
    try:
        main()
    except AssertionError as error:
        print("FAIL:", error)
        sys.exit(1)
