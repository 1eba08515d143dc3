/*
 * The initializer itself simplifies the part, so the product is available at once.
 */
#include "api/cSimplifyAction.h"

#include "scene/cPart.h"

cSimplifyAction::cSimplifyAction(cPart* part) : m_pResult(part->Simplify()), m_pPart(part) {}

void cSimplifyAction::DiscardUndone() {
    delete m_pResult;
    m_pResult = nullptr;
}
