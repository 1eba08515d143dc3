#pragma once

class cVertArray;

// The values of a channel that must exist and hold at least count elements;
// anything less raises the not-supported exception, so that the caller's
// reads and writes stay inside the channel.
float* RequireChannel(const cVertArray* array, int channel, int count);
// The element count of a channel, 0 when the channel is absent.
int ChannelSize(const cVertArray* array, int channel);
