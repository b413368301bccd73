#include "WaveDevice.h"

bool WaveDevice::PrepareHeader(WaveHeader& header)
{
    if (header.data == nullptr && header.bufferLength != 0)
        return false;
    header.flags |= WHDR_PREPARED;
    return true;
}

bool WaveDevice::UnprepareHeader(WaveHeader& header)
{
    // A buffer the device still holds cannot be taken back.
    if ((header.flags & WHDR_INQUEUE) != 0)
        return false;
    header.flags &= ~WHDR_PREPARED;
    return true;
}
