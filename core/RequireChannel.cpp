/*
 * Looks up a vertex array's channel, either insisting on a minimum size or reporting the size
 * found.
 */
#include "core/RequireChannel.h"

#include "core/cVertArray.h"
#include "platform/classlib/CException.h"

// Channel checks for the interpolation kernels
float* RequireChannel(const cVertArray* array, int channel, int count) {
    if (!array) CNotSupportedException::Throw();
    cQLOfltarray* values = array->GetChannel(channel);
    // A count of 0 still needs the channel to exist; a negative one would pass the size test, so
    // it is refused separately.
    if (!values || count < 0 || values->GetSize() < count) CNotSupportedException::Throw();
    return values->GetArray().GetData();
}
int ChannelSize(const cVertArray* array, int channel) {
    const cQLOfltarray* values = array ? array->GetChannel(channel) : nullptr;
    return values ? values->GetSize() : 0;
}
