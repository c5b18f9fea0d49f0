// The editing operations on the edited level. They work through pointers to
// points stored inside the level: a polygon vertex, or an object's position
// (its x and y come first).
#include <algorithm>
#include <cstdint>
#include <functional>

#include "editor.h"
#include "geomhelpers.h"
#include "quiblimits.h"
#include "utils.h"

namespace {

// Lets an object's position sit in the same PointList as polygon vertices; writing through the
// pointer moves the object. This holds only while x and y stay adjacent floats, in that order,
// inside QuibObject.
Qor::Vector2<float>* objectPoint(QuibObject& o) { return reinterpret_cast<Qor::Vector2<float>*>(&o.x); }

// Whether p points into the n elements starting at begin (compared as
// addresses, never dereferenced).
template <class T>
bool pointsInto(const void* p, const T* begin, size_t n) {
    // std::less gives a total order even for pointers into unrelated buffers, where the built-in <
    // promises none.
    std::less_equal<const void*> le;
    std::less<const void*> lt;
    // The range is half open, so the address just past the last element does not count. An empty
    // buffer contains nothing, whatever begin is.
    return n > 0 && le((const void*)begin, p) && lt(p, (const void*)(begin + n));
}

// Drops from a list every pointer into a buffer that is about to move.
template <class T>
void dropInto(PointList& points, const T* begin, size_t n) {
    points.remove_if([&](const Qor::Vector2<float>* p) { return pointsInto(p, begin, n); });
}

}  // namespace

// Compares squared distances, which saves the root. The starting limit of 1e9 means a point about
// 31,623 units away or farther is not found; then, or for an empty list, the result is null. On a
// tie the earlier entry wins.
Qor::Vector2<float>* findClosest(const Qor::Vector2<float>& point, const PointList& points) {
    Qor::Vector2<float>* best = nullptr;
    float bestD = 1e9f;
    for (Qor::Vector2<float>* p : points) {
        float dx = p->x - point.x, dy = p->y - point.y;
        float d = dx * dx + dy * dy;
        if (d < bestD) {
            bestD = d;
            best = p;
        }
    }
    return best;
}

// Sorts each axis on its own, so any two opposite corners will do: (3, 1) and (1, 4) become (1, 1)
// and (3, 4).
void convertToStandardBoxCoords(Qor::Vector2<float>& a, Qor::Vector2<float>& b) {
    if (a.x > b.x) std::swap(a.x, b.x);
    if (a.y > b.y) std::swap(a.y, b.y);
}

// Matches by address, not by coordinates: another vertex at the same place stays in the list.
void removePoint(PointList& points, const Qor::Vector2<float>* p) {
    points.remove_if([&](const Qor::Vector2<float>* q) { return q == p; });
}

// Appends to the list without clearing it, so vertices and objects can be gathered by successive
// calls. The pointers refer to the level's own storage and last only until that storage moves.
void Editor::boundingBoxSelect(const Qor::Vector2<float>& lo, const Qor::Vector2<float>& hi,
                               PointList& points) {
    for (auto& poly : level.polygons)
        for (auto& v : poly.vertices)
            if (Qor::between(v.x, lo.x, hi.x) && Qor::between(v.y, lo.y, hi.y)) points.push_back(&v);
}

void Editor::boundingBoxObjectSelect(const Qor::Vector2<float>& lo, const Qor::Vector2<float>& hi,
                                     PointList& points) {
    for (auto& o : level.objects)
        if (Qor::between(o.x, lo.x, hi.x) && Qor::between(o.y, lo.y, hi.y)) points.push_back(objectPoint(o));
}

void Editor::getClosestPoint(const Qor::Vector2<float>& point) {
    // The pick box shrinks as the zoom grows: at zoom 2 it reaches 0.025 units to each side of the
    // point.
    float a = 0.05f / zoom;
    Qor::Vector2<float> lo = point - Qor::Vector2<float>(a, a), hi = point + Qor::Vector2<float>(a, a);
    activePoints.clear();
    // The mode decides what can be picked. Vertices qualify except while creating objects; objects
    // qualify only for moving, deleting single points and multi-selection.
    if (!createObjectButton.selected) boundingBoxSelect(lo, hi, activePoints);
    if (moveButton.selected || deleteButton.selected || multiPointButton.selected)
        boundingBoxObjectSelect(lo, hi, activePoints);
    if (!activePoints.empty()) {
        Qor::Vector2<float>* c = findClosest(point, activePoints);
        activePoints.clear();
        if (c) activePoints.push_back(c);
    }
}

// Searches by address, so p is not dereferenced. An object's position, or a pointer that matches
// no vertex, gives null and -1; callers test the polygon before using the index.
std::pair<QuibPolygon*, int> Editor::findPolygon(const Qor::Vector2<float>* p) {
    for (auto& poly : level.polygons)
        for (size_t i = 0; i < poly.vertices.size(); ++i)
            if (&poly.vertices[i] == p) return std::make_pair(&poly, (int)i);
    return std::make_pair((QuibPolygon*)nullptr, -1);
}

namespace {

// A level past a bound of the loader could never be played or opened again.
bool roomForVertices(const QuibLevel& level, int more) {
    // Summed in 64 bits, so adding the extra vertices cannot overflow an int.
    int64_t count = 0;
    for (const auto& poly : level.polygons) count += (int64_t)poly.vertices.size();
    return count + more <= QuibLimits::MAX_VERTICES;
}

std::string boundText(const char* what, int bound) {
    return std::string("This level has as many ") + what + " as a level may have (" + std::to_string(bound) +
           ").";
}

}  // namespace

// With no active point this starts a polygon; otherwise it inserts beside the active one. On
// success the new vertex is at the front of activePoints, ready to be dragged. The limits are
// checked before the level is touched, so a refusal changes nothing.
void Editor::createVertex(const Qor::Vector2<float>& point) {
    if (activePoints.empty()) {
        if (level.closestPoint(point) >= 0.0005f && insertAfter) {
            if (!roomForVertices(level, 2))
                return refuseEdit(boundText("vertices", QuibLimits::MAX_VERTICES));
            if (level.polygons.size() >= (size_t)QuibLimits::MAX_POLYGONS)
                return refuseEdit(boundText("polygons", QuibLimits::MAX_POLYGONS));
            QuibPolygon poly;
            poly.tier = -1;
            poly.texture = 0;
            poly.properties = QuibPolygon::CAN_ATTACH;
            poly.vertices.push_back(point);
            // The second vertex starts on top of the first: one stays where the click was, the
            // other follows the mouse. That is why room for two was required.
            poly.vertices.push_back(point);
            level.polygons.push_back(poly);
            // Taken from the stored polygon, since push_back copied the local one.
            activePoints.push_back(&level.polygons.back().vertices[1]);
        }
        return;
    }
    if (level.secondClosestPoint(point) < 0.0005f) return;
    if (!roomForVertices(level, 1)) return refuseEdit(boundText("vertices", QuibLimits::MAX_VERTICES));
    std::pair<QuibPolygon*, int> found = findPolygon(activePoints.front());
    QuibPolygon* poly = found.first;
    if (!poly) return;
    // For a clicked vertex at index 2, inserting after gives 3; inserting before gives 2 and
    // pushes the clicked vertex to 3.
    size_t at = insertAfter ? found.second + 1 : found.second;
    // The insert may move the polygon's vertices: forget every pointer into
    // them before it happens.
    dropInto(activePoints, poly->vertices.data(), poly->vertices.size());
    dropInto(selectedPoints, poly->vertices.data(), poly->vertices.size());
    poly->vertices.insert(poly->vertices.begin() + at, point);
    // The address is valid only now that the insert is done. It goes to the front because the
    // mouse handling works on front().
    activePoints.push_front(&poly->vertices[at]);
}

void Editor::refuseEdit(const std::string& why) {
    printAndLog("%s", why.c_str());
    infoDialog(why);
}

void Editor::createObject(int type, const Qor::Vector2<float>& point) {
    if (level.objects.size() >= (size_t)QuibLimits::MAX_OBJECTS)
        return refuseEdit(boundText("objects", QuibLimits::MAX_OBJECTS));
    // A vector reallocates on push_back only when it is full; with capacity to spare, existing
    // pointers into it stay good and are kept.
    if (level.objects.size() == level.objects.capacity()) {
        // Appending moves every object: pointers to their positions go.
        dropInto(activePoints, level.objects.data(), level.objects.size());
        dropInto(selectedPoints, level.objects.data(), level.objects.size());
    }
    level.objects.push_back(QuibObject(point.x, point.y, (uint8_t)type, 0));
}

void Editor::deleteSingleVertex(const Qor::Vector2<float>* p, bool whole) {
    PointList one;
    one.push_back(const_cast<Qor::Vector2<float>*>(p));
    deleteVerts(one, whole);
}

// Every pointer is matched to its vertex or object before anything is
// removed, so a removal never shifts a later pointer onto a different point;
// the deletions then apply in list order.
void Editor::deleteVerts(const PointList& points, bool whole) {
    size_t npoly = level.polygons.size();
    std::vector<std::vector<bool>> vertexGone(npoly);
    std::vector<bool> polyGone(npoly, false);
    std::vector<size_t> liveCount(npoly);
    for (size_t i = 0; i < npoly; ++i) {
        vertexGone[i].assign(level.polygons[i].vertices.size(), false);
        liveCount[i] = level.polygons[i].vertices.size();
    }
    std::vector<bool> objectGone(level.objects.size(), false);

    for (const Qor::Vector2<float>* p : points) {
        bool matched = false;
        for (size_t i = 0; i < npoly && !matched; ++i) {
            auto& verts = level.polygons[i].vertices;
            if (!pointsInto(p, verts.data(), verts.size())) continue;
            size_t v = (size_t)(p - verts.data());
            // The address must be the exact start of an element, not somewhere inside one.
            if (&verts[v] != p) continue;
            matched = true;
            // Catches a point listed twice, or a second vertex of a polygon already marked, so
            // liveCount drops once per vertex.
            if (polyGone[i] || vertexGone[i][v]) break;  // already deleted: matches nothing
            // A polygon must keep at least three vertices. With four, the first doomed vertex
            // lowers liveCount to 3 and the second marks the whole polygon.
            if (!whole && liveCount[i] > 3) {
                vertexGone[i][v] = true;
                --liveCount[i];
            } else {
                polyGone[i] = true;
            }
        }
        if (matched) continue;
        for (size_t k = 0; k < level.objects.size(); ++k)
            if (objectPoint(level.objects[k]) == p) {
                objectGone[k] = true;
                break;
            }
    }

    // Drop pointers into what changes, then remove from the back.
    for (size_t i = 0; i < npoly; ++i) {
        bool changed = polyGone[i] || liveCount[i] != level.polygons[i].vertices.size();
        if (!changed) continue;
        auto& verts = level.polygons[i].vertices;
        // Must come before the erasing below, because the address range is read from the buffer as
        // it still stands.
        dropInto(activePoints, verts.data(), verts.size());
        dropInto(selectedPoints, verts.data(), verts.size());
    }
    bool anyObject = std::find(objectGone.begin(), objectGone.end(), true) != objectGone.end();
    // Objects share one buffer, so removing one shifts those behind it; every pointer into that
    // buffer is dropped, not just those to removed objects.
    if (anyObject) {
        dropInto(activePoints, level.objects.data(), level.objects.size());
        dropInto(selectedPoints, level.objects.data(), level.objects.size());
    }
    // Going backwards keeps the lower indices in step with the marks made above. Testing before
    // decrementing lets the unsigned counter stop at zero, and handles an empty level.
    for (size_t i = npoly; i-- > 0;) {
        if (polyGone[i]) {
            level.polygons.erase(level.polygons.begin() + i);
            continue;
        }
        auto& verts = level.polygons[i].vertices;
        for (size_t v = verts.size(); v-- > 0;)
            if (vertexGone[i][v]) verts.erase(verts.begin() + v);
    }
    for (size_t k = objectGone.size(); k-- > 0;)
        if (objectGone[k]) level.objects.erase(level.objects.begin() + k);
}

void Editor::moveSelection(const Qor::Vector2<float>& delta) {
    // The selection moves as a whole: it stops where its first point reaches
    // the bound, so its shape is kept.
    Qor::Vector2<float> d = delta;
    const float M = QuibLimits::MAX_COORDINATE;
    for (const Qor::Vector2<float>* p : selectedPoints) {
        // Each point can only tighten the shift. With a bound of 100, points at 90 and 97 and a
        // shift of 5, the first allows 5 and the second 3, so both move by 3. Hence the separate
        // loop that applies it afterwards.
        d.x = std::max(std::min(d.x, M - p->x), -M - p->x);
        d.y = std::max(std::min(d.y, M - p->y), -M - p->y);
    }
    for (Qor::Vector2<float>* p : selectedPoints) *p += d;
}

// Clears only the pointer lists; the points themselves stay in the level.
void Editor::forgetPoints() {
    activePoints.clear();
    selectedPoints.clear();
}
