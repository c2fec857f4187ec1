#pragma once

#include <cstddef>

#include <GL/gl.h>

// Sends a polymesh's vertices as the GL primitives their markers make (3 opens a list before
// the vertex, 4 a strip, 1 or 2 closes the primitive after it), so that what reaches the GL
// is whole and balanced whatever the markers say: a level file may carry any marker. An
// opening marker inside an open primitive is passed over (the GL would refuse the glBegin
// and go on with the open one), a vertex outside every primitive is not sent, a list's
// unfinished last triangle and a strip too short for one are not sent (the GL would drop
// them), and a primitive still open after the last vertex is closed. Drivers overrun their
// buffers when a display list ends inside glBegin, and when a recorded primitive is cut
// short.
//
// Vertices are given in order by an id and their marker; `send(id)` sends one between the
// glBegin and the glEnd this emits, up to two of them held back until they complete a
// triangle.
template <typename Send>
class MarkedPrimitives {
public:
    // `list` and `strip` are the modes markers 3 and 4 open: triangles or lines.
    MarkedPrimitives(GLenum list, GLenum strip, Send send)
        : list(list), strip(strip), listUnit(list == GL_LINES ? 2 : 3), stripMinimum(strip == GL_LINE_STRIP ? 2 : 3),
          send(send) {}
    ~MarkedPrimitives() { finish(); }
    MarkedPrimitives(const MarkedPrimitives&) = delete;
    MarkedPrimitives& operator=(const MarkedPrimitives&) = delete;

    void vertex(std::size_t id, int marker) {
        if (mode == Mode::closed) {
            if (marker != 3 && marker != 4) return;
            mode = marker == 3 ? Mode::list : Mode::strip;
            inPrimitive = 0;
            heldCount = 0;
        }
        ++inPrimitive;
        const std::size_t unit = mode == Mode::list ? listUnit : stripMinimum;
        if (mode == Mode::list ? inPrimitive % unit != 0 : inPrimitive < unit) {
            held[heldCount++] = id;
        } else {
            if (!begun) {
                glBegin(mode == Mode::list ? list : strip);
                begun = true;
            }
            for (std::size_t k = 0; k < heldCount; ++k) send(held[k]);
            heldCount = 0;
            send(id);
        }
        if (marker == 1 || marker == 2) finish();
    }
    // Closes a primitive the markers left open.
    void finish() {
        if (begun) glEnd();
        begun = false;
        mode = Mode::closed;
        heldCount = 0;
    }

private:
    enum class Mode { closed, list, strip };
    GLenum list;
    GLenum strip;
    std::size_t listUnit;
    std::size_t stripMinimum;
    Send send;
    Mode mode = Mode::closed;
    bool begun = false;
    std::size_t inPrimitive = 0;
    std::size_t held[2] = {0, 0};
    std::size_t heldCount = 0;
};
