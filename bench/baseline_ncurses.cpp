// The baseline of the benchmarks: about the smallest ncursesw program that paints one
// 80 x 25 screen in colour, then echoes keys at the cursor until "q".
#include <clocale>
#include <curses.h>

int main() {
    setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLUE);
    attrset(COLOR_PAIR(1));
    for (int cell = 0; cell < 80 * 25; ++cell)
        mvaddch(cell / 80, cell % 80, static_cast<chtype>('0' + cell % 10));
    move(12, 0);
    refresh();
    for (int key = getch(); key != 'q'; key = getch()) {
        addch(static_cast<chtype>(key));
        refresh();
    }
    endwin();
}
