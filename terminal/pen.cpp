// The pen: how each cell looks on the terminal, and the attribute sequences that make the
// terminal's pen draw a look, the plain ones merged into one sequence.
#include "terminal/writer_parts.h"

#include <cstring>

namespace writer {

// ---- Attributes --------------------------------------------------------------------------

// The parameters of a plain ECMA-48 attribute sequence (ESC [ digits and ; m), so that
// several can go out as one; null when the sequence is anything else.
const char* sgrParameters(const char* bytes, int length, int& parameterLength) {
    if (length < 3 || bytes[0] != '\x1b' || bytes[1] != '[' || bytes[length - 1] != 'm')
        return nullptr;
    for (int i = 2; i < length - 1; ++i)
        if ((bytes[i] < '0' || bytes[i] > '9') && bytes[i] != ';') return nullptr;
    parameterLength = length - 3;
    return bytes + 2;
}

// Collects the parts of one change of attributes and sends the plain ones as one sequence.
struct AttributeChange {
    char parameters[96];
    int length = 0;
    bool any = false;

    void add(const char* bytes, int count) {
        if (any) parameters[length++] = ';';
        std::memcpy(parameters + length, bytes, static_cast<std::size_t>(count));
        length += count;
        any = true;
    }
    template <int n> void add(TerminalOutput& out, const TerminalBytes<n>& sequence) {
        int count = 0;
        const char* plain = sgrParameters(sequence.bytes, sequence.length, count);
        if (plain == nullptr)
            append(out, sequence);
        else if (count > 0)
            add(plain, count);
        else
            add("0", 1);
    }
    void send(TerminalOutput& out) {
        if (!any) return;
        appendBytes(out, "\x1b[", 2);
        appendBytes(out, parameters, length);
        appendBytes(out, "m", 1);
    }
};

const ShortSequence& flagSequence(const TerminalCapabilities& terminal, std::uint8_t flag) {
    switch (flag) {
    case attributeBold: return terminal.bold;
    case attributeDim: return terminal.dim;
    case attributeBlink: return terminal.blink;
    default: return terminal.reverse;
    }
}

// Whether what the pen draws is `look`: what does not show on it may be anything.
bool penDraws(const TerminalCapabilities& terminal, const Pen& pen, const CellLook& look) {
    if (!pen.known) return false;
    const GlyphOutput& glyph = terminal.glyphs[look.glyph];
    if (pen.lineDrawing != glyph.lineDrawing) return false;
    if (look.foreground != anyColour && pen.foreground != look.foreground) return false;
    if (look.background != anyColour && pen.background != look.background) return false;
    return (pen.flags & ~look.unseen) == look.flags;
}

// Sends what makes the pen draw `look`.
void setPen(const TerminalCapabilities& terminal, Pen& pen, const CellLook& look,
            TerminalOutput& out) {
    if (penDraws(terminal, pen, look)) return;
    const GlyphOutput& glyph = terminal.glyphs[look.glyph];
    // Attributes that do not show stay as they are, which costs nothing.
    std::uint8_t flags = look.flags;
    if (pen.known) flags |= std::uint8_t(pen.flags & look.unseen);
    AttributeChange change;
    std::uint8_t turnOff = pen.known ? std::uint8_t(pen.flags & ~flags) : 0xFF;
    if (!pen.known || (turnOff != 0 && !terminal.attributesOffOneByOne)) {
        // From a clean start: the reset, or the one sequence that sets every attribute.
        flags = look.flags;
        const Sequence& absolute = terminal.attributes[flags][glyph.lineDrawing ? 1 : 0];
        if (absolute.length > 0) {
            change.add(out, absolute);
            pen.flags = flags;
            pen.lineDrawing = glyph.lineDrawing;
        } else {
            change.add(out, terminal.reset);
            pen.flags = 0;
            pen.lineDrawing = false;
        }
        pen.known = true;
        pen.foreground = pen.background = unknownColour;
        turnOff = 0;
    }
    if (turnOff != 0) {
        if ((turnOff & (attributeBold | attributeDim)) != 0) {
            change.add("22", 2);
            pen.flags &= std::uint8_t(~(attributeBold | attributeDim));
        }
        if ((turnOff & attributeBlink) != 0) change.add("25", 2);
        if ((turnOff & attributeReverse) != 0) change.add("27", 2);
        pen.flags &= std::uint8_t(~turnOff);
    }
    for (std::uint8_t flag = 1; flag < attributeCombinations; flag = std::uint8_t(flag << 1))
        if ((flags & flag) != 0 && (pen.flags & flag) == 0)
            change.add(out, flagSequence(terminal, flag));
    pen.flags = flags;
    std::uint8_t foreground = look.foreground;
    // A blank shows no foreground, but the cursor drawn on it does: blanks and erased cells
    // never take the terminal's own, which a light theme makes dark, and so invisible on
    // the PC's black.
    if (foreground == anyColour && pen.foreground == unknownColour &&
        terminal.palette != Palette::monochrome)
        foreground = look.background == 7 ? 0 : 7;
    if (foreground != anyColour && pen.foreground != foreground) {
        change.add(out, terminal.foreground[foreground]);
        pen.foreground = foreground;
    }
    if (look.background != anyColour && pen.background != look.background) {
        change.add(out, terminal.background[look.background]);
        pen.background = look.background;
    }
    change.send(out);
    if (pen.lineDrawing != glyph.lineDrawing) {
        append(out, glyph.lineDrawing ? terminal.lineDrawingOn : terminal.lineDrawingOff);
        pen.lineDrawing = glyph.lineDrawing;
    }
}

// Back to the terminal's own attributes and colours.
void resetPen(const TerminalCapabilities& terminal, Pen& pen, TerminalOutput& out) {
    if (pen.known && pen.flags == 0 && !pen.lineDrawing && pen.foreground == unknownColour &&
        pen.background == unknownColour)
        return;
    append(out, terminal.reset);
    pen = Pen{true, unknownColour, unknownColour, 0, false};
}

// Sets the background for an erase, leaving the rest of the pen as it is.
void setErasePen(const TerminalCapabilities& terminal, Pen& pen, std::uint8_t background,
                 TerminalOutput& out) {
    setPen(terminal, pen, erasedLook(terminal, background), out);
}

// What the pen changes would cost, sent into a scratch output.
TerminalOutput scratch;

// What the pen change for `look` costs from the pen as it is.
int penCost(const TerminalCapabilities& terminal, const Pen& pen, const CellLook& look) {
    if (penDraws(terminal, pen, look)) return 0;
    Pen trial = pen;
    scratch.length = 0;
    setPen(terminal, trial, look, scratch);
    return scratch.length;
}

// ---- The looks of cells ------------------------------------------------------------------

// An erased cell: a blank in its background, as any blank of that background looks.
CellLook erasedLook(const TerminalCapabilities& terminal, std::uint8_t background) {
    const std::uint8_t space = terminal.glyphs[std::uint8_t(' ')].canonical;
    return visiblePart(terminal.glyphs[space], CellLook{space, anyColour, background, 0, 0});
}

// Whether a cell shown as `shown` needs no writing to show `look`.
bool sameLook(const TerminalCapabilities&, const CellLook& shown, const CellLook& look) {
    return shown == look;
}

// A blank cell the erase sequences can stand for: a blank in that background.
bool erasedLooksLike(const TerminalCapabilities& terminal, const CellLook& look,
                     std::uint8_t background) {
    return terminal.glyphs[look.glyph].blank && look.background == background &&
           terminal.palette != Palette::monochrome;
}

bool rowAsShown(const TerminalFront& front, const CellLook* looks, int rowStart) {
    static_assert(sizeof(CellLook) == 5, "looks are compared byte for byte");
    return std::memcmp(front.shown + rowStart, looks + rowStart,
                       sizeof(CellLook) * screenColumns) == 0;
}

} // namespace writer

using namespace writer;

bool isPlainAttributeSequence(const char* bytes, int length) {
    int parameterLength = 0;
    return sgrParameters(bytes, length, parameterLength) != nullptr;
}

CellLook cellLook(const TerminalCapabilities& terminal, ScreenCell cell) {
    const int foreground = cell.attribute & 0x0F;
    const int background = (cell.attribute >> 4) & 0x07;
    CellLook look;
    look.glyph = terminal.glyphs[cell.character].canonical;
    look.flags = (cell.attribute & blinkBit) != 0 ? attributeBlink : 0;
    bool blankOut = false;
    switch (terminal.palette) {
    case Palette::xterm256:
    case Palette::ansi16:
        look.foreground = std::uint8_t(foreground);
        look.background = std::uint8_t(background);
        break;
    case Palette::ansi8:
        look.background = std::uint8_t(background);
        if ((foreground & 7) == 0 && background == 0) {
            // Black on black: blank; dark grey on black: dim grey.
            look.foreground = 7;
            if (foreground == 0)
                blankOut = true;
            else
                look.flags |= attributeDim;
        } else {
            look.foreground = std::uint8_t(foreground & 7);
            if ((foreground & 8) != 0) look.flags |= attributeBold;
        }
        break;
    case Palette::monochrome:
        look.foreground = look.background = anyColour;
        if (foreground == 8)
            look.flags |= attributeDim;
        else if (foreground > 8)
            look.flags |= attributeBold;
        if (background != 0)
            look.flags |= attributeReverse;
        else if (foreground == 0)
            blankOut = true;
        break;
    }
    look.flags &= terminal.attributesAvailable;
    if (blankOut) look.glyph = terminal.glyphs[std::uint8_t(' ')].canonical;
    return visiblePart(terminal.glyphs[look.glyph], look);
}

CellLook visiblePart(const GlyphOutput& glyph, CellLook look) {
    if (glyph.blank) {
        // Only the background shows; without colours a reversed blank is a lit cell,
        // whose brightness bold and dim may change.
        look.foreground = anyColour;
        look.unseen = attributeBlink;
        if ((look.flags & attributeReverse) == 0) look.unseen |= attributeBold | attributeDim;
    } else {
        // Everything else shows all, a full block too: many terminals' fonts draw it short
        // of the cell's edges, where its background shows.
        look.unseen = 0;
    }
    look.flags &= std::uint8_t(~look.unseen);
    return look;
}
