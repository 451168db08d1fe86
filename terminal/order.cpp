// The order a screen's changes go out in: the changed cells cut into pieces that one pen
// draws, and the pieces handed out in one of a few orders, planned or chosen piece by piece
// from what colour sequences and cursor motion cost, the pieces in the console's own
// attribute last. The writer tries each order and keeps the cheapest.
#include "terminal/writer_parts.h"

#include <cstring>

namespace writer {
namespace {

// ---- Pieces ---------------------------------------------------------------------------
// The changes go out as pieces: runs of changed cells in a row that one pen draws. A
// screen's pieces go out in whichever of a few orders costs least, so cells of one colour
// go out together wherever a colour sequence costs more than the motion around it. The
// console's attribute at the wait is the one its next key is typed in: the pieces in it
// go last, so what is typed next needs no sequence of its own.

Piece pieces[screenCells]; // as they are handed out
int pieceCount = 0;
Piece foundPieces[screenCells]; // as found, for each order to start from

// Whether one pen can draw both what `a` asks and `b`; if so, `a` asks for both.
bool mergeLooks(const TerminalCapabilities& terminal, CellLook& a, const CellLook& b) {
    if (terminal.glyphs[a.glyph].lineDrawing != terminal.glyphs[b.glyph].lineDrawing) return false;
    if (a.foreground != anyColour && b.foreground != anyColour && a.foreground != b.foreground)
        return false;
    if (a.background != anyColour && b.background != anyColour && a.background != b.background)
        return false;
    if (((a.flags ^ b.flags) & ~a.unseen & ~b.unseen) != 0) return false;
    if (a.foreground == anyColour) a.foreground = b.foreground;
    if (a.background == anyColour) a.background = b.background;
    a.flags = std::uint8_t(a.flags | b.flags);
    a.unseen = std::uint8_t(a.unseen & b.unseen);
    return true;
}

// The bottom-right cell of a terminal that scrolls after it: a piece of its own, as it
// takes a way in of its own; -1 on other terminals.
int loneCell(const TerminalCapabilities& terminal) {
    return terminal.autoMargins && !terminal.eatsNewline ? screenCells - 1 : -1;
}

// What moving right over `cells` cells costs.
int skipCost(const TerminalCapabilities& terminal, int cells) {
    const int steps = costOf(terminal.right1, cells);
    const int jump = costOf(terminal.right[cells]);
    return steps < jump ? steps : jump;
}

} // namespace

// Cuts the changed cells into pieces; `next` is what the console writes in next.
void findPieces(const TerminalCapabilities& terminal, const TerminalFront& front,
                const CellLook* looks, const CellLook& next) {
    pieceCount = 0;
    for (int i = 0; i < screenCells; ++i) {
        // Most rows are as they were: those are passed over whole.
        if (i % screenColumns == 0 && rowAsShown(front, looks, i)) {
            i += screenColumns - 1;
            continue;
        }
        if (sameLook(terminal, front.shown[i], looks[i])) continue;
        Piece& piece = pieces[pieceCount++];
        piece = Piece{std::int16_t(i), std::int16_t(i + 1), false, false, looks[i]};
        while (piece.end % screenColumns != 0 && piece.end != loneCell(terminal)) {
            if (!sameLook(terminal, front.shown[piece.end], looks[piece.end])) {
                if (!mergeLooks(terminal, piece.pen, looks[piece.end])) break;
                ++piece.end;
                continue;
            }
            // Unchanged cells up to a change the same pen draws: overwritten, when that
            // costs less than moving over them.
            CellLook pen = piece.pen;
            int gapEnd = piece.end;
            int bytes = 0;
            while (gapEnd % screenColumns != 0 && gapEnd != loneCell(terminal) &&
                   sameLook(terminal, front.shown[gapEnd], looks[gapEnd]) &&
                   bytes <= skipCost(terminal, gapEnd - piece.end) &&
                   mergeLooks(terminal, pen, looks[gapEnd]))
                bytes += terminal.glyphs[looks[gapEnd++].glyph].length;
            if (gapEnd % screenColumns == 0 || gapEnd == loneCell(terminal) ||
                sameLook(terminal, front.shown[gapEnd], looks[gapEnd]) ||
                bytes > skipCost(terminal, gapEnd - piece.end) ||
                !mergeLooks(terminal, pen, looks[gapEnd]))
                break;
            piece.pen = pen;
            piece.end = std::int16_t(gapEnd + 1);
        }
        CellLook both = piece.pen;
        if (mergeLooks(terminal, both, next)) {
            piece.last = true;
            piece.pen = both;
        }
        i = piece.end - 1;
    }
    std::memcpy(foundPieces, pieces, sizeof(Piece) * std::size_t(pieceCount));
}

int piecesFound() {
    return pieceCount;
}

namespace {

// What bringing the cursor to cell x of row y costs: a motion, or the cells on the way
// overwritten with the pen as it is.
int approachCost(const TerminalCapabilities& terminal, const Place& front, const CellLook* looks,
                 int x, int y) {
    if (front.cursorKnown && front.cursorColumn == x && front.cursorRow == y) return 0;
    if (!front.cursorKnown && front.wrapAfterRow >= 0 && x == 0 && y == front.wrapAfterRow + 1)
        return 0;
    int cost = routeCost(terminal, front, x, y);
    if (front.cursorKnown && front.cursorRow == y && x > front.cursorColumn) {
        const int gap = gapCost(terminal, front, looks, y * screenColumns, x);
        if (gap >= 0 && gap < cost) cost = gap;
    }
    return cost;
}

constexpr int choosingPieces = 400; // most pieces `cheapest` chooses among

// Where the writer stands after writing `piece` from `from`: past its last cell, with
// the pen set for it.
Place placeAfter(const TerminalCapabilities& terminal, const Place& from, const Piece& piece) {
    Place after = from;
    scratch.length = 0;
    setPen(terminal, after.pen, piece.pen, scratch);
    after.cursorRow = (piece.end - 1) / screenColumns;
    after.cursorColumn = piece.end - after.cursorRow * screenColumns;
    after.cursorKnown = true;
    after.wrapAfterRow = -1;
    if (after.cursorColumn == screenColumns) {
        after.cursorColumn = screenColumns - 1;
        if (terminal.autoMargins) {
            after.cursorKnown = false;
            after.wrapAfterRow = after.cursorRow;
        }
    }
    return after;
}

// The pieces still to write.
int candidates[screenCells];

// ---- Planning the order ------------------------------------------------------------------
// What going from one piece to another costs is reckoned once for each pair, the end
// included (the move to the cursor and the pen for what the console writes next). Over
// a few pieces every order is weighed (Held and Karp's dynamic programme); over more, the
// cheapest-next order is bettered by moving runs of pieces elsewhere while that gains.

constexpr int weighedPieces = 11; // most pieces weighed in every order: 2^n x n entries
constexpr int plannedPieces = 64; // most pieces planned at all: n^2 entries
constexpr int weighedSets = 1 << weighedPieces;

std::int16_t startCost[plannedPieces];
std::int16_t stepCost[plannedPieces][plannedPieces];
std::int16_t endCost[plannedPieces];
std::uint16_t setCost[weighedSets][weighedPieces]; // cheapest way through a set, ending at one
std::uint8_t setBefore[weighedSets][weighedPieces];
int plan[plannedPieces]; // piece numbers, in the planned order
int planLength = 0;
int planned = 0; // pieces of the plan handed out

std::int16_t capped(int cost) {
    return std::int16_t(cost < 4000 ? cost : 4000);
}

// What starting with each piece, going from each to each and ending with each costs.
void reckonCosts(const TerminalCapabilities& terminal, const TerminalFront& front,
                 const CellLook* looks, const CellLook& next, int x, int y) {
    // The pieces ask for few looks: each pen change is reckoned once for each look.
    constexpr int remembered = 16;
    CellLook asked[remembered];
    int askedCount = 0;
    int lookOf[plannedPieces]; // the piece's look among those asked, or -1
    for (int j = 0; j < pieceCount; ++j) {
        lookOf[j] = -1;
        for (int k = 0; k < askedCount && lookOf[j] < 0; ++k)
            if (asked[k] == pieces[j].pen) lookOf[j] = k;
        if (lookOf[j] < 0 && askedCount < remembered) {
            asked[askedCount] = pieces[j].pen;
            lookOf[j] = askedCount++;
        }
    }
    const Place here = placeOf(front);
    for (int i = 0; i < pieceCount; ++i) {
        const Piece& from = pieces[i];
        startCost[i] = capped(penCost(terminal, here.pen, from.pen) +
                              approachCost(terminal, here, looks, from.start % screenColumns,
                                           from.start / screenColumns));
        const Place after = placeAfter(terminal, here, from);
        endCost[i] =
            capped(penCost(terminal, after.pen, next) + approachCost(terminal, after, looks, x, y));
        int askedCost[remembered];
        for (int k = 0; k < askedCount; ++k)
            askedCost[k] = penCost(terminal, after.pen, asked[k]);
        for (int j = 0; j < pieceCount; ++j) {
            const Piece& to = pieces[j];
            const int pen =
                lookOf[j] >= 0 ? askedCost[lookOf[j]] : penCost(terminal, after.pen, to.pen);
            stepCost[i][j] =
                capped(pen + approachCost(terminal, after, looks, to.start % screenColumns,
                                          to.start / screenColumns));
        }
    }
}

// Every order of the few pieces weighed: the plan is the cheapest.
void weighEveryOrder() {
    const int n = pieceCount;
    const int all = (1 << n) - 1;
    for (int i = 0; i < n; ++i)
        setCost[1 << i][i] = std::uint16_t(startCost[i]);
    for (int set = 1; set <= all; ++set)
        for (int last = 0; last < n; ++last) {
            if ((set & (1 << last)) == 0 || set == (1 << last)) continue;
            const int rest = set & ~(1 << last);
            bool found = false;
            for (int before = 0; before < n; ++before) {
                if ((rest & (1 << before)) == 0) continue;
                const int cost = setCost[rest][before] + stepCost[before][last];
                if (!found || cost < setCost[set][last]) {
                    setCost[set][last] = std::uint16_t(cost);
                    setBefore[set][last] = std::uint8_t(before);
                    found = true;
                }
            }
        }
    int last = 0;
    for (int i = 1; i < n; ++i)
        if (setCost[all][i] + endCost[i] < setCost[all][last] + endCost[last]) last = i;
    for (int set = all, k = n - 1; k >= 0; --k) {
        plan[k] = last;
        const int before = setBefore[set][last];
        set &= ~(1 << last);
        last = before;
    }
}

// What going to `piece` costs after piece `before`, or first when that is -1.
int joinCost(int before, int piece) {
    return before < 0 ? startCost[piece] : stepCost[before][piece];
}

// The cheapest-next order, then runs of one to three pieces moved to wherever they
// cost least, until no move gains.
void improveOrder() {
    const int n = pieceCount;
    bool taken[plannedPieces] = {};
    for (int k = 0; k < n; ++k) {
        int best = -1;
        for (int i = 0; i < n; ++i)
            if (!taken[i] && (best < 0 || joinCost(k > 0 ? plan[k - 1] : -1, i) <
                                              joinCost(k > 0 ? plan[k - 1] : -1, best)))
                best = i;
        taken[best] = true;
        plan[k] = best;
    }
    const auto link = [](int a, int b) { // a, b: places in the plan, -1 before it, n after
        if (b == pieceCount) return a < 0 ? 0 : int(endCost[plan[a]]);
        return joinCost(a < 0 ? -1 : plan[a], plan[b]);
    };
    for (int round = 0; round < 8; ++round) {
        bool gained = false;
        for (int length = 1; length <= 3; ++length)
            for (int from = 0; from + length <= n; ++from) {
                const int to = from + length; // the run is plan[from..to-1]
                // Taking the run out joins the pieces on either side of it.
                const int out = link(from - 1, from) + link(to - 1, to) - link(from - 1, to);
                int bestGain = 0;
                int bestAt = -2;
                for (int at = -1; at < n; ++at) { // put it between plan[at] and plan[at+1]
                    if (at >= from - 1 && at < to) continue;
                    const int after = at + 1;
                    const int in = link(at, from) + link(to - 1, after) - link(at, after);
                    if (out - in > bestGain) {
                        bestGain = out - in;
                        bestAt = at;
                    }
                }
                if (bestAt == -2) continue;
                int run[3];
                for (int i = 0; i < length; ++i)
                    run[i] = plan[from + i];
                if (bestAt < from) {
                    for (int i = from - 1; i > bestAt; --i)
                        plan[i + length] = plan[i];
                    for (int i = 0; i < length; ++i)
                        plan[bestAt + 1 + i] = run[i];
                } else {
                    for (int i = to; i <= bestAt; ++i)
                        plan[i - length] = plan[i];
                    for (int i = 0; i < length; ++i)
                        plan[bestAt - length + 1 + i] = run[i];
                }
                gained = true;
            }
        if (!gained) break;
    }
}

// Plans the order of the pieces; false when there are too many to plan.
bool planOrder(const TerminalCapabilities& terminal, const TerminalFront& front,
               const CellLook* looks, const CellLook& next, int x, int y) {
    if (pieceCount > plannedPieces) return false;
    reckonCosts(terminal, front, looks, next, x, y);
    if (pieceCount <= weighedPieces)
        weighEveryOrder();
    else
        improveOrder();
    planLength = pieceCount;
    planned = 0;
    return true;
}

// The next piece to write in the given order, or -1 when none is left; `cursorRow` is
// where the cursor goes after the last.
int nextPiece(Order order, const TerminalCapabilities& terminal, const TerminalFront& front,
              const CellLook* looks, int cursorRow) {
    int count = 0;
    bool anyFirst = false; // a piece that does not wait to be last
    int laterRow = -1;     // in reading order, a piece on the cursor's row waiting for the rest
    for (int p = 0; p < pieceCount; ++p) {
        Piece& piece = pieces[p];
        if (piece.done) continue;
        while (piece.start < piece.end &&
               sameLook(terminal, front.shown[piece.start], looks[piece.start]))
            ++piece.start;
        if (piece.start == piece.end) {
            piece.done = true;
            continue;
        }
        if (order == Order::reading) {
            if (piece.start / screenColumns != cursorRow) return p;
            if (laterRow < 0) laterRow = p;
            continue;
        }
        candidates[count++] = p;
        if (!piece.last) anyFirst = true;
    }
    if (order == Order::reading) return laterRow;
    if (order == Order::planned) {
        while (planned < planLength && pieces[plan[planned]].done)
            ++planned;
        if (planned < planLength) return plan[planned++];
    }

    // The pen's costs are reckoned once for each look asked for.
    constexpr int remembered = 16;
    CellLook known[remembered];
    int knownCost[remembered];
    int knownCount = 0;
    const Place here = placeOf(front);
    int best = -1;
    int bestCost = 0;
    for (int c = 0; c < count; ++c) {
        const Piece& piece = pieces[candidates[c]];
        if (piece.last && anyFirst) continue;
        int pen = -1;
        for (int k = 0; k < knownCount && pen < 0; ++k)
            if (known[k] == piece.pen) pen = knownCost[k];
        if (pen < 0) {
            pen = penCost(terminal, front.pen, piece.pen);
            if (knownCount < remembered) {
                known[knownCount] = piece.pen;
                knownCost[knownCount++] = pen;
            }
        }
        const int cost = pen + approachCost(terminal, here, looks, piece.start % screenColumns,
                                            piece.start / screenColumns);
        if (best < 0 || cost < bestCost) {
            best = candidates[c];
            bestCost = cost;
        }
    }
    return best;
}

} // namespace

Order beginOrder(Order order, const TerminalCapabilities& terminal, const TerminalFront& front,
                 const CellLook* looks, const CellLook& next, int x, int y) {
    std::memcpy(pieces, foundPieces, sizeof(Piece) * std::size_t(pieceCount));
    planLength = planned = 0;
    if (order == Order::planned && !planOrder(terminal, front, looks, next, x, y))
        order = Order::cheapest;
    // Choosing among many pieces takes their square: a screen of them goes in reading order.
    if (order == Order::cheapest && pieceCount > choosingPieces) order = Order::reading;
    return order;
}

bool takePiece(Order order, const TerminalCapabilities& terminal, const TerminalFront& front,
               const CellLook* looks, int cursorRow, Piece& piece) {
    const int p = nextPiece(order, terminal, front, looks, cursorRow);
    if (p < 0) return false;
    pieces[p].done = true;
    piece = pieces[p];
    return true;
}

} // namespace writer
