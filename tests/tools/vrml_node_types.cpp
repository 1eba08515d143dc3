// Reads a VRML 1.0 file with an independent reader (Coin3D) and prints the
// type name of every node below the root it built (a file of one Separator
// gives that Separator as the root), depth first, one a line; exits 1 when
// the reader refuses the file.
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cstdio>

namespace {
void print(SoNode* node) {
    std::printf("%s\n", node->getTypeId().getName().getString());
    if (node->isOfType(SoGroup::getClassTypeId())) {
        auto* group = static_cast<SoGroup*>(node);
        for (int i = 0; i < group->getNumChildren(); ++i)
            print(group->getChild(i));
    }
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    SoDB::init();
    SoInput input;
    if (!input.openFile(argv[1])) return 1;
    SoSeparator* root = SoDB::readAll(&input);
    if (!root) return 1;
    root->ref();
    for (int i = 0; i < root->getNumChildren(); ++i)
        print(root->getChild(i));
    root->unref();
    return 0;
}
