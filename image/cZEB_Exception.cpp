/*
 * Turns a failing renderer status into a thrown exception that keeps its own copy of the text.
 */
#include "image/cZEB_Exception.h"

#include <cstring>

cZEB_Exception::cZEB_Exception(ZvStatus status) : m_status(status) {
    m_text[0] = '\0';
    statusToText(status, 0, m_text, sizeof m_text);
}

bool cZEB_Exception::GetErrorMessage(char* buffer, unsigned size) const {
    if (!buffer || size == 0) return false;
    std::strncpy(buffer, m_text, size - 1);
    buffer[size - 1] = '\0';
    return true;
}

void ThrowRenderError(ZvStatus status) {
    if (status == 0 || status == -1) return;
    // Thrown by pointer, so a handler must catch a pointer.
    throw new cZEB_Exception(status);
}
