// The session's action list: the undoable changes made through the API while
// recording is on, divided into steps by markers.
//
// Invariant: 0 <= position <= count == m_actions.size(). Entries below the
// position are done (their change is in effect), the rest are undone (their
// change is reversed and can be redone). The list owns every action and
// deletes one only after its discard: DiscardUndone when it is dropped while
// undone (Truncate, Clear), DiscardDone when dropped while done (Forget,
// Clear). Actions recorded before the first marker are never undone.
//
// Its construction counts the session and, for the first one of the process,
// opens the real-time engine; its destruction clears the list and closes the
// engine after the last session.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "api/cAction.h"
#include "platform/classlib/CObject.h"

struct Matrix4;
class cFaceArray;
class cGroup;
class cPart;
class cScene;
struct TransformRecord;
class cQLOarray;
class cQLOobj;
class cVertArray;
struct FaceQuad;
struct FaceTri;
struct LightRecord;
struct MaterialChange;
struct ShaderNodeRecord;
struct TemporalMotorRecord;
struct TemporalSegmentRecord;
struct Vector3;
struct MeshOperationRecord;
struct MetaCreateRecord;
class cMesh;

class cActionList : public CObject {
  public:
    // Starts the engine for the session first; a failed start throws
    // cQLOException and leaves the session count as it was.
    explicit cActionList(int32_t deviceSelector);
    ~cActionList() override;
    cActionList(const cActionList&) = delete;
    cActionList& operator=(const cActionList&) = delete;

    // The list itself
    void SetRecording(int32_t flag) { m_bRecording = flag; }
    int32_t IsRecording() const { return m_bRecording; }
    int32_t GetPosition() const { return m_nPosition; }
    int32_t GetCount() const { return static_cast<int32_t>(m_actions.size()); }
    int NumUndo() const;
    int NumRedo() const;
    int CanUndo() const { return NumUndo() != 0; }
    int CanRedo() const { return NumRedo() != 0; }
    int32_t GetNextUndoTag() const;
    int32_t GetNextRedoTag() const;
    // One step each; nothing when no step is there.
    void Undo();
    void Redo();
    // Appends a marker whether or not recording is on.
    void AddMarker(int32_t tag);
    // Drops every undone action, newest first.
    void Truncate();
    // Drops the oldest n steps of the done actions (the run before the first
    // marker counts as one step).
    void Forget(int n);
    // Drops every action.
    void Clear();
    // Drops the undone actions, then appends the action as done. When storing
    // fails the action is deleted and the exception passes on.
    void AddAction(std::unique_ptr<cAction> action);
    // Records the object's creation while recording is on and answers it; a
    // failed recording deletes the object and passes the exception on.
    cQLOobj* RegisterCreated(cQLOobj* object);

    // Recorded operations on objects
    cQLOobj* Duplicate(cQLOobj* object);
    // Recording on: the object's status (-10000-bound when it refused, and
    // then nothing is recorded); off: the object's status.
    int SetProperty(cQLOobj* object, int id, const void* data, int size);
    void Destroy(cQLOobj* object);

    // Typed arrays. An index must name an element (SetAt, RemoveAt) or lie
    // up to the size (InsertAt); another raises cQLOException before anything
    // is recorded or changed. Resizing and emptying are refused with the
    // not-supported exception while recording.
    void ArraySetSize(cQLOarray* array, int count);
    void ArrayAdd(cQLOarray* array, const void* value);
    void ArraySetAt(cQLOarray* array, int index, const void* value);
    void ArrayInsertAt(cQLOarray* array, int index, const void* value);
    void ArrayRemoveAt(cQLOarray* array, int index);
    void ArrayRemoveAll(cQLOarray* array);

    // Vertex and face arrays: never recorded. A point, triangle or quad needs
    // its channels or components and an index below their size; otherwise
    // cQLOException.
    void VertexArraySetComponents(cVertArray* array, int mask);
    int VertexArraySetSize(cVertArray* array, int count);
    void VertexArraySetPt(cVertArray* array, int index, const Vector3& point);
    void FaceArraySetComponents(cFaceArray* array, int mask);
    int FaceArraySetSize(cFaceArray* array, int count);
    void FaceArraySetQuad(cFaceArray* array, int index, int verticesPerFace, const FaceQuad& quad);
    void FaceArraySetTri(cFaceArray* array, int index, const FaceTri& tri);

    // Creators: each object is registered as created. ArrayCreate answers
    // null for a type other than 0 to 4.
    cQLOobj* ArrayCreate(int type);
    cQLOobj* VertexArrayCreate(int mask);
    cQLOobj* FaceArrayCreate(int mask);
    cQLOobj* MaterialCreate(const ShaderNodeRecord* record);
    cQLOobj* SimpleMaterialCreate(const ShaderNodeRecord* record);
    cQLOobj* LightCreate(const LightRecord* record);
    cQLOobj* TemporalCreate();
    cQLOobj* TemporalSegmentCreate(const TemporalSegmentRecord* record);
    cQLOobj* TemporalMotorCreate(const TemporalMotorRecord* record);
    cQLOobj* ShaperCreate();
    // The one creator that registers nothing: undo never deletes a camera.
    cQLOobj* CameraCreate();

    // Geometry creators: each part is registered as created.
    cQLOobj* CubeCreate(const Vector3* halfSizes);
    cQLOobj* CylinderCreate(const Vector3* size);
    cQLOobj* SORCreate(int segments, int option);
    cQLOobj* SweepCreate(int setting);
    cQLOobj* SphereCreate(const Vector3* radii);
    cQLOobj* TorusCreate(const float* values);
    cQLOobj* PatchCreate(int rows, int columns);
    cQLOobj* ExtrusionCreate(int contours);
    cQLOobj* PathCreate(int format);
    cQLOobj* TrueTypeCreate(int character);
    cQLOobj* ParagraphCreate(int setting);
    cQLOobj* MeshCreate(int vertexFormat, int faceFormat, int faceNormalFormat);
    cQLOobj* MetaCreate(const MetaCreateRecord* record);
    // Never recorded: the mesh runs the operation the request's first word
    // chooses.
    void MeshOperation(cMesh* mesh, const MeshOperationRecord& request);

    // Groups. A refused change leaves no action; a child index outside the
    // children is refused before anything is recorded.
    void GroupAddChild(cGroup* group, cGroup* child);
    void GroupRemoveChild(cGroup* group, int index);
    void GroupRemoveChildName(cGroup* group, cGroup* child);
    void GroupSetMatrix(cGroup* group, int mode, const TransformRecord& record);
    void GroupSet4x4Matrix(cGroup* group, int mode, const Matrix4& matrix);
    // A collect (code 1) is never recorded; any other request is, with the
    // ids it replaced.
    void GroupChangeMaterial(cGroup* group, const MaterialChange& request);
    cQLOobj* GroupCreate();
    // Scenes: creation is registered; naming the standard scene is never
    // recorded and answers the scene's status.
    cQLOobj* SceneCreate();
    int SceneInitStandard(cScene* scene);
    // What the part's simplification produced (recorded while recording).
    cQLOobj* PartSimplify(cPart* part);

    // Object streams. The length of the object's archive (without the header).
    uint32_t GetSize(cQLOobj* object);
    // Load one stream from the caller's descriptor (left just after the
    // stream) or memory block; the object is registered as created.
    cQLOobj* LoadFile(int fd);
    cQLOobj* LoadMem(const void* data, int32_t size);

    // Count the session; the first one opens the engine and reads its capabilities.
    static void StartEngine(int32_t deviceSelector);
    // Uncount the session; the last one closes the engine (and its device).
    static void StopEngine();

  private:
    std::vector<std::unique_ptr<cAction>> m_actions;
    int32_t m_bRecording = 0;
    int32_t m_nPosition = 0;
};
