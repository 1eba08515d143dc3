// Material changes applied to the per-face material ids of a face array.
#pragma once

class cFaceArray;
class cMaterialRecord;
struct MaterialChange;

constexpr int kFaceMaterialComponent = 10;

// The request on every face's id (face component 10, which must be there):
// a replace saves the ids into a block of one 32-bit id per face handed to
// the record (when one is given) and remaps them; a collect inserts each id
// in use (any 16-bit value) once, in increasing order, into the request's id
// list; a restore gives each face its id back from the record's next block,
// which must hold one id per face (else cQLOException, nothing changed). Any
// other code changes nothing.
void ChangeFaceMaterials(cFaceArray& faces, const MaterialChange& request, cMaterialRecord* record);
