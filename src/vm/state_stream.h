// state_stream.h - the byte stream of a save state, and what each module
// adds to it.
//
// Saving, every module appends its part to a StateOut; restoring reads the
// parts back in the same order from a StateIn that checks every read against
// the end of the data.  A restore runs twice over the same bytes: first with
// `apply` false, when each part is only read and checked, then, only when
// the whole passed, with `apply` true.  So a part must read everything into
// locals first and change its module's state only when in.apply and in.ok.
//
//     void foo_state_out(StateOut &out) { out.pod(foo_count); out.bytes(foo, foo_count); }
//     void foo_state_in(StateIn &in) {
//         int32_t n = 0; in.pod(n); in.check(n >= 0 && n <= max_foo);
//         std::vector<uint8_t> b; in.bytes(b, size_t(n));
//         if (!in.apply || !in.ok) return;
//         foo_count = n; memcpy(foo, b.data(), b.size());
//     }
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

struct StateOut {
    std::vector<uint8_t> data;

    void raw(const void *p, size_t n) {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        data.insert(data.end(), b, b + n);
    }
    template <class T> void pod(const T &v) {
        static_assert(std::is_trivially_copyable_v<T>);
        raw(&v, sizeof v);
    }
    // A length, then the bytes.
    void bytes(const void *p, size_t n) {
        pod(uint64_t(n));
        if (n) raw(p, n);
    }
    void text(const std::string &s) { bytes(s.data(), s.size()); }
};

struct StateIn {
    const uint8_t *at = nullptr, *end = nullptr;
    bool apply = false; // false: read and check only
    bool ok = true;

    bool raw(void *p, size_t n) {
        if (!ok || size_t(end - at) < n) return ok = false;
        memcpy(p, at, n);
        at += n;
        return true;
    }
    template <class T> bool pod(T &v) {
        static_assert(std::is_trivially_copyable_v<T>);
        return raw(&v, sizeof v);
    }
    // Reads a length of at most max, then that many bytes into b.
    bool bytes(std::vector<uint8_t> &b, size_t max) {
        uint64_t n = 0;
        if (!pod(n) || n > max || n > uint64_t(end - at)) return ok = false;
        b.assign(at, at + n);
        at += n;
        return true;
    }
    // Reads exactly n bytes written by StateOut::bytes into p.
    bool bytes_exact(void *p, size_t n) {
        uint64_t got = 0;
        if (!pod(got) || got != n) return ok = false;
        return raw(p, n);
    }
    bool text(std::string &s, size_t max) {
        std::vector<uint8_t> b;
        if (!bytes(b, max)) return false;
        s.assign(b.begin(), b.end());
        return true;
    }
    // Marks the data damaged unless the condition holds.
    bool check(bool condition) { return ok = ok && condition; }
    // Checks that the bytes of v at the offsets of its bool fields are 0 or 1
    // (read as a bool, any other byte would be undefined).
    template <class T> bool bools(const T &v, std::initializer_list<size_t> offsets) {
        const uint8_t *b = reinterpret_cast<const uint8_t *>(&v);
        for (size_t o : offsets) check(o < sizeof v && b[o] <= 1);
        return ok;
    }
};
