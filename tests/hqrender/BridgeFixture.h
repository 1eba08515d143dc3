// Scenes and views for the bridge's tests, a host window that notes the
// messages it is sent, and a renderer that records what the bridge hands it
// (registered in place of the scanline and depth renderers while a test
// runs) and plays a frame: frame start, every lazy object expanded, one line
// per row with a pattern in the row buffer, frame end.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/BoundingBox.h"
#include "core/LightRecord.h"
#include "platform/win32/win32_window.h"
#include "renderer/core/Camera.h"
#include "renderer/core/OutputImage.h"
#include "renderer/system/ZvStatus.h"
#include "scene/cPart.h"

class cCamera;
class cFilmpack;
class cGroup;
class cLight;
class cMaterial;
class cScene;
struct Renderer;

namespace bridge_test {

// One call the bridge made on a recording renderer.
struct Call {
    std::string op; // push, pop, matrix, surfaces, atmosphere, background, lights, marker
    std::vector<std::string> texts;
    std::vector<int16_t> starts;
    int32_t groupCount = 0;
    std::array<float, 16> matrix{};
    void* object = nullptr;
    std::array<float, 6> box{};
};

// A renderer the bridge made, with what it was made with and handed.
struct Made {
    int32_t type = 0;
    std::string options;
    OutputSpec output{};
    bool ownCamera = false; // the bridge gave a camera
    Camera camera{};
    std::vector<Call> calls;
    Renderer* renderer = nullptr;
};

// What the recording renderers note and how their frames go.
struct Recorder {
    std::vector<Made> made;
    // The status the frame ends with when nothing ended it before.
    ZvStatus frameStatus = 0;
    // A status the frame reports through the error handler before its rows.
    ZvStatus reported = 0;
    // An operation that answers the status instead of recording.
    std::string failOp;
    ZvStatus failStatus = 0;
    // Whether the frame paints its pattern over the prepared rows.
    bool paint = true;
    // The byte the frame writes at (x, y) of channel c.
    static uint8_t Pattern(int32_t x, int32_t y, int c) { return uint8_t(x * 7 + y * 13 + c * 50); }

    std::vector<Call> CallsOf(size_t index, const std::string& op) const;
};
Recorder& recorder();

// Installs the recording renderers for the test's life.
class RecordingTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

// A window whose procedure notes each message and answers by the test's rule.
struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
class HostWindow {
  public:
    HostWindow();
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    HWND Handle() const { return m_window; }
    std::vector<Message> messages;
    // The reply to a message; by default 1 to progress and 0 to row addresses.
    std::function<LRESULT(const Message&)> reply;
    std::vector<Message> Of(UINT message) const;

  private:
    HWND m_window = 0;
};

// A part of a fixed box whose expansion runs the given action.
class TestPart : public cPart {
  public:
    explicit TestPart(const BoundingBox& box);
    void EmitHQ(HQRenderTarget* render) override;
    void SubmitHQ(cScene* scene, cGroup* group, HQRenderTarget* render,
                  cGroup* latticeGroup) override;
    std::function<void(HQRenderTarget*)> emit;
    bool throwOnSubmit = false;
    int emitted = 0;
};

BoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1);

// A scene with a root group and no materials.
cScene* NewScene();
// A phong node material of the colour; more nodes make more texts.
cMaterial* NewPhong(float r, float g, float b, int nodes = 1);
// A local light at the position, shadowed when asked; an off light when on is false.
cLight* NewLocalLight(float x, float y, float z, bool shadowed, bool on = true);
// A group with the part, added to the parent; its content box updated.
cGroup* AddGroup(cGroup* parent, cPart* part);

// A view of the mode and size, its rectangle the whole image, no camera.
void SetView(cFilmpack& view, int32_t mode, int32_t width, int32_t height);
void SetRectangle(cFilmpack& view, int32_t left, int32_t top, int32_t right, int32_t bottom);
void SetInt(cFilmpack& view, int id, int32_t value);

// Renders the scene into the view through the scene's dispatch; the API's
// answer: 0, or -10000 when an exception came out (it is deleted).
int RenderScene(cScene& scene, cFilmpack& view);

} // namespace bridge_test
