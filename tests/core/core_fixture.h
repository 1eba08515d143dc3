// Helpers for the core tests: archives over memory and exception checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/CMemFile.h"

namespace core_test {

// The bytes an archive writes when the work stores into it.
template <class Work> std::vector<uint8_t> Store(Work&& work) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        work(ar);
        ar.Close();
    }
    return std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetLength());
}

// Runs the work on a loading archive over the bytes.
template <class Work> void Load(const std::vector<uint8_t>& bytes, Work&& work) {
    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    work(ar);
    ar.Close();
}

// Little-endian words for hand-made images.
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutF32(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}

// The class-library exception the work throws, of the expected class; null
// (and a test failure) when none or another comes.
template <class E, class Work> std::unique_ptr<E, void (*)(E*)> Catch(Work&& work) {
    auto release = [](E* e) {
        if (e) e->Delete();
    };
    try {
        work();
    } catch (CException* e) {
        if (E* typed = dynamic_cast<E*>(e)) return {typed, release};
        ADD_FAILURE() << "another exception: " << e->GetRuntimeClass()->m_lpszClassName;
        e->Delete();
        return {nullptr, release};
    }
    ADD_FAILURE() << "no exception";
    return {nullptr, release};
}

} // namespace core_test
