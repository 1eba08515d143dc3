/*
 * Puts a recording renderer in place of renderer types 1 and 2 and builds the scenes, parts,
 * lights and views that tests send through it. RecordingTest::SetUp installs recConstruct; a
 * render then creates a Renderer whose setters go through Note into the entry of the shared
 * recorder that belongs to it. Its render function plays a frame from that record: it expands the
 * noted markers, reports the lines and ends. Tests read the result with CallsOf, and TearDown puts
 * the constructors back and empties the recorder.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BridgeFixture.h"
#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "platform/classlib/CException.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/RenderSupp.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/createRenderer.h"
#include "renderer/scanline/ScanLineRenderer.h"
#include "renderer/system/ErrorReport.h"
#include "renderer/system/ObjectHeader.h"
#include "scene/ShaderNodeRecord.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cLight.h"
#include "scene/cMaterial.h"
#include "scene/cScene.h"
#include "scene/cSimpleMaterial.h"

namespace bridge_test {

// One instance serves the whole process and is created on first use. What a test leaves in it
// would be seen by the next, which is why SetUp and TearDown both replace it.
Recorder& recorder() {
    static Recorder r;
    return r;
}

// Gives copies, so the result outlives a reset of the recorder. An index past the end is allowed
// and yields an empty list, which callers use when no renderer was made.
std::vector<Call> Recorder::CallsOf(size_t index, const std::string& op) const {
    std::vector<Call> out;
    if (index >= made.size()) return out;
    for (const Call& c : made[index].calls)
        if (op.empty() || c.op == op) out.push_back(c);
    return out;
}

namespace {
// The renderer keeps an index, not a pointer, because adding another entry can move the vector's
// elements. Clearing the list while a renderer is still in use would leave its index pointing at
// nothing.
Made& MadeOf(Renderer* r) {
    return recorder().made[static_cast<size_t>(r->appValueA)];
}

// Records the call, or answers the failing status the test asked for.
ZvStatus Note(Renderer* r, Call call) {
    Recorder& rec = recorder();
    // A call that is made to fail returns before it is stored, so the record holds just the calls
    // that succeeded.
    if (!rec.failOp.empty() && rec.failOp == call.op) return rec.failStatus;
    MadeOf(r).calls.push_back(std::move(call));
    return 0;
}

Call Named(const char* op) {
    Call c;
    c.op = op;
    return c;
}

Call WithTexts(const char* op, const char* const* texts, int32_t count) {
    Call c = Named(op);
    // The texts are copied into strings, since the record is read after the render, when the
    // caller's array may be gone.
    for (int32_t i = 0; i < count; ++i)
        c.texts.emplace_back(texts[i]);
    return c;
}

ZvStatus recMatrix(Renderer* r, const float* m) {
    Call c = Named("matrix");
    std::memcpy(c.matrix.data(), m, sizeof(float) * 16);
    return Note(r, c);
}
ZvStatus recSurfaces(Renderer* r, const char* const* texts, int32_t n, const int16_t* starts,
                     int32_t m) {
    Call c = WithTexts("surfaces", texts, n);
    c.starts.assign(starts, starts + m);
    c.groupCount = m;
    return Note(r, c);
}
ZvStatus recLights(Renderer* r, const char* const* texts, int32_t n, const int16_t* starts,
                   int32_t m) {
    Call c = WithTexts("lights", texts, n);
    // Lights may come without a list of starts; the recorded starts then stay empty while the
    // group count is still kept.
    if (starts) c.starts.assign(starts, starts + m);
    c.groupCount = m;
    return Note(r, c);
}
ZvStatus recAtmosphere(Renderer* r, const char* const* texts, int32_t n) {
    return Note(r, WithTexts("atmosphere", texts, n));
}
ZvStatus recBackground(Renderer* r, const char* const* texts, int32_t n) {
    return Note(r, WithTexts("background", texts, n));
}
ZvStatus recMarker(Renderer* r, void* object, const float* box) {
    Call c = Named("marker");
    c.object = object;
    std::memcpy(c.box.data(), box, sizeof(float) * 6);
    return Note(r, c);
}
ZvStatus recPush(Renderer* r) {
    return Note(r, Named("push"));
}
ZvStatus recPop(Renderer* r) {
    return Note(r, Named("pop"));
}

// Marks a callback's answer as one that ends the frame, with -1 passed on as it is. It is meant
// for nonzero answers: 0 would turn into TERMINATE alone and no longer read as success.
ZvStatus Ending(int32_t answer) {
    return answer == -1 ? -1 : answer | TERMINATE;
}

// The frame: start, expansions, lines (with a pattern in the row buffer in
// the main pass), end.
ZvStatus recRender(Renderer* r, void*) {
    Recorder& rec = recorder();
    OutputSpec* o = r->outputSpec;
    if (r->frameStart) {
        const int32_t a = r->frameStart(o);
        // A refused start leaves at once, without expansions, lines or the end callback.
        if (a != 0) return Ending(a);
    }
    ZvStatus status = 0;
    // A test can plant an error number here; what the error handler answers decides whether the
    // frame goes on.
    if (rec.reported != 0) status = errorHandler(rec.reported, r->globals.libContext, nullptr);
    // Works on a copy, because an expansion runs test code, and a call or renderer recorded
    // meanwhile could move the vector under the loop.
    const std::vector<Call> calls = MadeOf(r).calls;
    for (const Call& c : calls) {
        if (status != 0) break;
        if (c.op == "marker" && r->expand) {
            const ZvStatus s = r->expand(r, c.object);
            if (s != 0) status = s | TERMINATE;
        }
    }
    const bool crop = (o->outputFlags & OUTPUT_CROP) != 0;
    // With cropY 2 and cropHeight 3 the loop covers rows 2, 3 and 4, and lineDone hears 3, 4 and
    // 5, each against the full height.
    const int32_t first = crop ? o->cropY : 0;
    const int32_t rows = crop ? o->cropHeight : o->height;
    for (int32_t y = first; status == 0 && y < first + rows; ++y) {
        // The row buffer is reached through a pointer to a pointer, and both levels may be null.
        // When painted, the row is filled over the full width with four bytes a pixel, cropped or
        // not.
        if (rec.paint && o->rowBuffer && *o->rowBuffer) {
            unsigned char* row = *o->rowBuffer;
            for (int32_t x = 0; x < o->width; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    row[x * 4 + ch] = Recorder::Pattern(x, y, ch);
        }
        if (r->lineDone) {
            const int32_t a = r->lineDone(o, y + 1, o->height);
            if (a != 0) status = Ending(a);
        }
    }
    // The end callback also runs after a failed expansion or line. The test's own frameStatus is
    // answered only if nothing failed before.
    if (r->frameEnd) r->frameEnd(o);
    return status != 0 ? status : rec.frameStatus;
}

ZvStatus recFinish(ObjectHeader* record) {
    return finishBaseRenderer(record);
}

ZvStatus recConstruct(LibContext* context, int32_t type, Renderer** renderer, void* appObject,
                      OutputSpec* outputSpec, Camera* camera, TableCache* callerCache,
                      const char* options) {
    *renderer = nullptr;
    // The object is allocated at the size of a whole Renderer and handled through its header, so
    // the two pointer types name the same address.
    ObjectHeader* record = newObject(sizeof(Renderer));
    if (!record) return NO_MEMORY;
    auto* r = reinterpret_cast<Renderer*>(record);
    const ZvStatus status = initRenderSupp(context, r, callerCache);
    if (status != 0) return status;
    r->header.destroy = recFinish;
    r->outputSpec = outputSpec;
    r->appObject = appObject;
    r->render = recRender;
    r->setMatrix = recMatrix;
    r->setSurfaces = recSurfaces;
    r->setAtmosphere = recAtmosphere;
    r->setBackground = recBackground;
    r->setLights = recLights;
    r->addMarker = recMarker;
    r->pushAttributes = recPush;
    r->popAttributes = recPop;
    Recorder& rec = recorder();
    // The index has to be taken before the entry is added: the first renderer gets 0, the place
    // its entry is about to fill.
    r->appValueA = static_cast<int32_t>(rec.made.size());
    Made made;
    made.type = type;
    made.options = options ? options : "";
    // Output and camera are stored by value, so tests can look at them after the caller's own are
    // gone. Both pointers must be non-null here.
    made.output = *outputSpec;
    made.camera = *camera;
    made.renderer = r;
    rec.made.push_back(made);
    *renderer = r;
    return 0;
}

// The recorded camera tells whether the bridge gave one: createRenderer
// makes its default camera for a null one, whose eye sits at z -16384.
} // namespace

void RecordingTest::SetUp() {
    recorder() = Recorder{};
    setRendererConstructor(1, recConstruct);
    setRendererConstructor(2, recConstruct);
}

void RecordingTest::TearDown() {
    // Type 1 gets the scan-line constructor back and type 2 goes back to having none, so tests
    // that run later in the same process do not meet the recorder.
    setRendererConstructor(1, createScanLineRenderer);
    setRendererConstructor(2, nullptr);
    recorder() = Recorder{};
}

// The host window
namespace {
// The window procedure is a plain function and finds its object through this pointer, so one
// HostWindow can exist at a time.
HostWindow* g_host = nullptr;

LRESULT HostProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!g_host) return 0;
    const Message m{message, wParam, lParam};
    g_host->messages.push_back(m);
    if (g_host->reply) return g_host->reply(m);
    // Without a reply function the message 0x0400 + 3 is answered 0 and the others 1.
    return message == 0x0400 + 3 ? 0 : 1;
}
} // namespace

HostWindow::HostWindow() {
    WNDCLASSA cls{};
    cls.lpfnWndProc = HostProc;
    cls.lpszClassName = "BridgeHost";
    RegisterClassA(&cls);
    m_window = CreateWindowExA(0, "BridgeHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, 0, 0, 0,
                               nullptr);
    // Set last, so messages sent while the window is being created are not recorded.
    g_host = this;
}

HostWindow::~HostWindow() {
    // Cleared first, so messages sent during destruction no longer reach this object. The window
    // goes before its class, which cannot be unregistered while a window of it exists.
    g_host = nullptr;
    DestroyWindow(m_window);
    UnregisterClassA("BridgeHost", 0);
}

std::vector<Message> HostWindow::Of(UINT message) const {
    std::vector<Message> out;
    for (const Message& m : messages)
        if (m.message == message) out.push_back(m);
    return out;
}

// Parts
TestPart::TestPart(const BoundingBox& box) : cPart(1) {
    m_bbox = box;
}

void TestPart::EmitHQ(HQRenderTarget* render) {
    ++emitted;
    if (emit) emit(render);
}

void TestPart::SubmitHQ(cScene* scene, cGroup* group, HQRenderTarget* render,
                        cGroup* latticeGroup) {
    cPart::SubmitHQ(scene, group, render, latticeGroup);
    // Throws after the base submission has run. The exception is thrown as a pointer, which is how
    // RenderScene catches and deletes it.
    if (throwOnSubmit) throw new cQLOException;
}

BoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    BoundingBox b;
    b.min.Set(x0, y0, z0);
    b.max.Set(x1, y1, z1);
    return b;
}

cScene* NewScene() {
    return new cScene(1);
}

cMaterial* NewPhong(float r, float g, float b, int nodes) {
    ShaderNodeRecord record;
    record.SetInt(ShaderNodeRecord::kType, NODE_PHONG);
    record.SetFloat(56, 0.2f);
    record.SetFloat(60, 0.8f);
    record.SetFloat(64, 0.3f);
    record.SetFloat(68, 20.0f);
    record.SetFloat(40, r);
    record.SetFloat(44, g);
    record.SetFloat(48, b);
    record.SetFloat(52, 1.0f);
    auto* material = new cMaterial(&record);
    // The material itself counts as the first node, so 2 adds one extra and 1 adds none. The extra
    // nodes are built from the same record and hence have the same values.
    for (int i = 1; i < nodes; ++i) {
        CObject* node = new cSimpleMaterial(record);
        material->GetNodes()->Add(&node);
    }
    return material;
}

cLight* NewLocalLight(float x, float y, float z, bool shadowed, bool on) {
    LightRecord record;
    record.SetInt(light_field::kType, LIGHT_LOCAL);
    for (unsigned i = 0; i < 3; ++i)
        record.SetFloat(light_field::kColour + 4 * i, 1.0f);
    record.SetInt(light_field::kShadowBits, shadowed ? 1 : 0);
    // The flag works in reverse: 0 is a light that is on, 1 one that is off.
    record.SetInt(light_field::kFlags, on ? 0 : 1);
    record.SetFloat(light_field::kPosition, x);
    record.SetFloat(light_field::kPosition + 4, y);
    record.SetFloat(light_field::kPosition + 8, z);
    record.SetInt(light_field::kLocalXRes, 64);
    record.SetInt(light_field::kLocalYRes, 64);
    record.SetFloat(light_field::kLocalFactor, 1.0f);
    record.SetInt(light_field::kLocalSamples, 1);
    return new cLight(record);
}

// Part and group are linked in both directions before the group joins its parent. A null part
// gives a group that brings just its lights, matrix and children.
cGroup* AddGroup(cGroup* parent, cPart* part) {
    auto* group = new cGroup(1);
    if (part) {
        group->SetPart(part);
        part->SetGroup(group);
    }
    parent->AddChild(group);
    return group;
}

void SetInt(cFilmpack& view, int id, int32_t value) {
    // A failed assertion returns from this helper only; the calling test is marked as failed but
    // goes on.
    ASSERT_EQ(view.SetProperty(id, &value, 4), 0) << id;
}

void SetRectangle(cFilmpack& view, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int32_t r[4] = {left, top, right, bottom};
    ASSERT_EQ(view.SetProperty(PROPERTY_VIEW_CROP, r, 16), 0);
}

void SetView(cFilmpack& view, int32_t mode, int32_t width, int32_t height) {
    SetInt(view, PROPERTY_VIEW_RENDER_MODE, mode);
    SetInt(view, PROPERTY_VIEW_WIDTH, width);
    SetInt(view, PROPERTY_VIEW_HEIGHT, height);
    // The rectangle is given as edges, not as a size, so it starts at 0, 0 and ends at width and
    // height to cover the whole view.
    SetRectangle(view, 0, 0, width, height);
}

// Turns a raised CException into the answer -10000 and a normal return into 0. The number is the
// same for each cause; set QUILO_BRIDGE_VERBOSE to see the message on stderr. Exceptions of other
// types pass through.
int RenderScene(cScene& scene, cFilmpack& view) {
    try {
        scene.Render(scene.GetRootGroup(), &view, 0);
        return 0;
    } catch (CException* e) {
        char text[600] = "";
        e->GetErrorMessage(text, sizeof text);
        if (std::getenv("QUILO_BRIDGE_VERBOSE")) std::fprintf(stderr, "render raised: %s\n", text);
        e->Delete();
        return -10000;
    }
}

} // namespace bridge_test
