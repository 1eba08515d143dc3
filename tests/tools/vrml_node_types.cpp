// Reads a VRML 1.0 file with an independent reader (Coin3D) and prints the
// type name of every node below the root it built (a file of one Separator
// gives that Separator as the root), depth first, one a line; exits 1 when
// the reader refuses the file. With --counts first, a Coordinate3 line also
// gives its point count and an IndexedFaceSet line its face count.
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoIndexedFaceSet.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cstdio>
#include <string>

namespace {
bool withCounts = false;

void print(SoNode* node) {
    std::printf("%s", node->getTypeId().getName().getString());
    if (withCounts && node->isOfType(SoCoordinate3::getClassTypeId()))
        std::printf(" %d", static_cast<SoCoordinate3*>(node)->point.getNum());
    if (withCounts && node->isOfType(SoIndexedFaceSet::getClassTypeId())) {
        const SoMFInt32& index = static_cast<SoIndexedFaceSet*>(node)->coordIndex;
        int faces = 0;
        for (int i = 0; i < index.getNum(); ++i)
            if (index[i] < 0 || i + 1 == index.getNum()) ++faces;
        std::printf(" %d", faces);
    }
    std::printf("\n");
    if (node->isOfType(SoGroup::getClassTypeId())) {
        auto* group = static_cast<SoGroup*>(node);
        for (int i = 0; i < group->getNumChildren(); ++i)
            print(group->getChild(i));
    }
}
} // namespace

int main(int argc, char** argv) {
    withCounts = argc == 3 && std::string(argv[1]) == "--counts";
    if (argc != 2 && !withCounts) return 2;
    SoDB::init();
    SoInput input;
    if (!input.openFile(argv[argc - 1])) return 1;
    SoSeparator* root = SoDB::readAll(&input);
    if (!root) return 1;
    root->ref();
    for (int i = 0; i < root->getNumChildren(); ++i)
        print(root->getChild(i));
    root->unref();
    return 0;
}
