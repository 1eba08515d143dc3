// The shared render-benchmark scene as make_scene.py writes it in OBJ form,
// read in one pass over the file: objects with their colours, vertices with
// normals, triangles. No renderer or library header is needed, so hosts that
// build the scene through the exports read it the same way as the
// renderer's own benchmarks.
//
// QUILO_BENCH_SCENE_DIR names the folder of make_scene.py (the shared bench
// folder by default, given by the build as QUILO_BENCH_SCENE_DEFAULT).
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace bench_scene {

// One object of the OBJ: its colour, vertices with normals, triangles.
// Invariant: vertices holds six floats a vertex, and every index is below
// the object's vertex count; ownNormals tells whether the normals are the
// group's own or the upward ones a group without them gets.
struct Object {
    float color[3] = {1, 1, 1};
    float phong = 0.0f;
    std::vector<float> vertices; // x y z nx ny nz
    std::vector<int32_t> indices;
    bool ownNormals = false;
};

struct Scene {
    std::vector<Object> objects;
    size_t triangles = 0;
};

inline std::string sceneDir() {
    const char* dir = std::getenv("QUILO_BENCH_SCENE_DIR");
    return dir != nullptr ? dir : QUILO_BENCH_SCENE_DEFAULT;
}

inline bool makeScene(const char* form, const std::string& out) {
    const std::string cmd =
        "python3 '" + sceneDir() + "/make_scene.py' " + form + " '" + out + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// The OBJ of make_scene.py: groups, "# color r g b phong p" lines, v, vn,
// f a b c or f a//a b//b c//c. A group's vn lines are the normals of its own
// v lines, in order (as in the scene's other form, where each mesh lists its
// own normals): the face lines' normal numbers are not read, since the
// generator numbers them like the vertices although the floor has none. A
// group without one normal per vertex gets upward ones.
namespace detail {

// A cursor over the file's bytes; every read stops at the line's end.
// Invariant: the byte at end may be read and is a zero (a std::string's
// terminator), so the scans for digits and blanks stop there unchecked.
struct ObjCursor {
    const char* p;
    const char* end;

    void skipBlanks() {
        while (*p == ' ' || *p == '\t' || *p == '\r')
            ++p;
    }
    void nextLine() {
        // A line's reader mostly stops at its end.
        if (*p == '\n') {
            ++p;
            return;
        }
        const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
        p = nl != nullptr ? static_cast<const char*>(nl) + 1 : end;
    }
    bool startsWith(const char* word) {
        const size_t n = std::strlen(word);
        if (static_cast<size_t>(end - p) < n || std::memcmp(p, word, n) != 0) return false;
        p += n;
        return true;
    }
    // Past the blanks, a number; false at the line's end (neither reader
    // takes a line break or the terminating zero) or on anything else.
    bool number(float* value) {
        skipBlanks();
        if (*p == '+') ++p; // from_chars takes no plus sign
        if (plainDecimal(value)) return true;
        const auto r = std::from_chars(p, end, *value);
        if (r.ec != std::errc()) return false;
        p = r.ptr;
        return true;
    }
    bool number(int* value) {
        skipBlanks();
        if (*p == '+') ++p;
        if (plainInteger(value)) return true;
        const auto r = std::from_chars(p, end, *value);
        if (r.ec != std::errc()) return false;
        p = r.ptr;
        return true;
    }

    // The generator's numbers, [-]digits[.digits] with at most seven
    // significant digits, without from_chars: the digits as an integer m
    // below 2^24 and k digits after the point, k at most 10, are both exact
    // floats, so the one rounding of m / 10^k is the correctly rounded value
    // from_chars gives. Anything else (an exponent, more digits, no digit
    // after the point) is left to from_chars; false then, p unmoved.
    bool plainDecimal(float* value) {
        static constexpr float kTens[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                            1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
        const char* q = p;
        const bool negative = *q == '-';
        if (negative) ++q;
        // Wrapping past nine digits does no harm: such numbers are refused.
        uint32_t m = 0;
        const ptrdiff_t whole = digitsInto(&q, &m);
        if (whole == 0) return false;
        ptrdiff_t fraction = 0;
        if (*q == '.') {
            ++q;
            fraction = digitsInto(&q, &m);
            if (fraction == 0) return false;
        }
        if (whole + fraction > 9 || *q == '.' || *q == 'e' || *q == 'E') return false;
        if (m >= (1u << 24) || fraction > 10) return false;
        const float magnitude = static_cast<float>(m) / kTens[fraction];
        *value = negative ? -magnitude : magnitude;
        p = q;
        return true;
    }
    // [-]digits, at most nine of them; false otherwise, p unmoved.
    bool plainInteger(int* value) {
        const char* q = p;
        const bool negative = *q == '-';
        if (negative) ++q;
        uint32_t m = 0;
        const ptrdiff_t digits = digitsInto(&q, &m);
        if (digits == 0 || digits > 9) return false;
        *value = negative ? -static_cast<int>(m) : static_cast<int>(m);
        p = q;
        return true;
    }
    // The digits at *q appended to *m (wrapping), *q moved past them; how many.
    static ptrdiff_t digitsInto(const char** q, uint32_t* m) {
        const char* const first = *q;
        for (uint32_t d = 0; (d = digit(**q)) < 10; ++*q)
            *m = *m * 10 + d;
        return *q - first;
    }
    // The digit's value, or 10 or more for any other byte.
    static uint32_t digit(char ch) {
        return static_cast<uint32_t>(static_cast<unsigned char>(ch)) - '0';
    }
    // A face corner: "a" or "a//n" (the normal's number is not kept).
    bool corner(int* value) {
        if (!number(value)) return false;
        if (p[0] == '/' && p[1] == '/') {
            p += 2;
            int unused = 0;
            return number(&unused);
        }
        return true;
    }
};

} // namespace detail

inline bool readObj(const std::string& path, Scene* scene) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    std::string text(static_cast<size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(text.data(), size)) return false;
    std::vector<float> v, n; // the current group's positions and normals
    int32_t base = 0;        // global number of the current group's first vertex
    // The finished group's vertices: position and normal, six floats each.
    auto finish = [&]() {
        if (scene->objects.empty()) return;
        Object& o = scene->objects.back();
        const bool ownNormals = n.size() == v.size();
        o.ownNormals = ownNormals;
        static constexpr float kUp[3] = {0.0f, 1.0f, 0.0f};
        const size_t first = o.vertices.size();
        o.vertices.resize(first + 2 * v.size());
        float* out = o.vertices.data() + first;
        for (size_t k = 0; k < v.size(); k += 3, out += 6) {
            const float* normal = ownNormals ? &n[k] : kUp;
            for (int c = 0; c < 3; ++c) {
                out[c] = v[k + size_t(c)];
                out[3 + c] = normal[c];
            }
        }
        base += static_cast<int32_t>(v.size() / 3);
        v.clear();
        n.clear();
    };
    detail::ObjCursor c{text.data(), text.data() + text.size()};
    for (; c.p < c.end; c.nextLine()) {
        // The line's first byte picks the few prefixes worth comparing.
        const char lead = *c.p;
        if (lead == 'g' && c.startsWith("g ")) {
            finish();
            scene->objects.emplace_back();
        } else if (lead == '#' && c.startsWith("# color")) {
            if (scene->objects.empty()) continue;
            Object& o = scene->objects.back();
            if (!c.number(&o.color[0]) || !c.number(&o.color[1]) || !c.number(&o.color[2]))
                continue;
            c.skipBlanks();
            if (c.startsWith("phong")) c.number(&o.phong);
        } else if (lead == 'v' && c.startsWith("v ")) {
            float xyz[3] = {0, 0, 0};
            for (float& f : xyz)
                if (!c.number(&f)) break;
            for (const float f : xyz)
                v.push_back(f);
        } else if (lead == 'v' && c.startsWith("vn ")) {
            float xyz[3] = {0, 1, 0};
            for (float& f : xyz)
                if (!c.number(&f)) break;
            for (const float f : xyz)
                n.push_back(f);
        } else if (lead == 'f' && c.startsWith("f ")) {
            if (scene->objects.empty()) continue;
            int a[3] = {0, 0, 0};
            bool inside = true;
            for (int& corner : a)
                inside = inside && c.corner(&corner);
            const auto count = static_cast<int32_t>(v.size() / 3);
            for (int k = 0; k < 3; ++k)
                inside = inside && a[k] - 1 - base >= 0 && a[k] - 1 - base < count;
            if (!inside) return false; // a face on another group's vertices
            Object& o = scene->objects.back();
            for (int k = 0; k < 3; ++k)
                o.indices.push_back(a[k] - 1 - base);
            ++scene->triangles;
        }
    }
    finish();
    return !scene->objects.empty();
}

} // namespace bench_scene
