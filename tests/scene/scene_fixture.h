// Helpers for the scene tests: the VRML text an object writes, and the node
// types an independent VRML 1.0 reader builds from a file.
#pragma once

#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cQLOobj.h"
#include "platform/classlib/CStdioFile.h"
#include "scene/cFilmpack.h"

namespace scene_test {

// Runs each test in a private current folder, where inline files go, and
// removes the folder afterwards.
class PrivateFolderTest : public testing::Test {
  protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        saved_ = cwd;
        char pattern[] = "/tmp/quilo-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ASSERT_EQ(::chdir(folder_.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(::chdir(saved_.c_str()), 0);
        ::nftw(folder_.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
    }
    bool Exists(const std::string& name) const {
        struct stat st {};
        return ::stat((folder_ + "/" + name).c_str(), &st) == 0;
    }
    std::string folder_;

  private:
    static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
        return ::remove(path);
    }
    std::string saved_;
};

// A view that keeps every line a pass hands it, in clip space, instead of
// drawing it: what the traversals draw can be checked edge by edge.
class RecordingView : public cFilmpack {
  public:
    struct Segment {
        Vector3 from, to;
    };
    void DrawLine(const Vector3& p0, const Vector3& p1) override { m_segments.push_back({p0, p1}); }
    const std::vector<Segment>& GetSegments() const { return m_segments; }
    void ClearSegments() { m_segments.clear(); }

  private:
    std::vector<Segment> m_segments;
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text the object's VRML output writes at the indent.
inline std::string VRMLText(cQLOobj& object, int indent, cQLOobj* context = nullptr) {
    char path[] = "/tmp/quilo-scene-vrml-XXXXXX";
    const int fd = ::mkstemp(path);
    ::close(fd);
    {
        CStdioFile file(path, CFile::modeCreate | CFile::modeWrite);
        object.OutputVRML(&file, indent, context);
        file.Close();
    }
    std::string text = ReadText(path);
    ::remove(path);
    return text;
}

#ifdef QUILO_VRML_READER
// The node types the reader built, one a line; the exit status goes to ok.
inline std::string ReadBack(const std::string& path, bool& ok) {
    std::string out;
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=0 '" + std::string(QUILO_VRML_READER) + "' '" + path + "'";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        ok = false;
        return out;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p))
        out += buffer;
    ok = ::pclose(p) == 0;
    return out;
}
#endif

} // namespace scene_test
