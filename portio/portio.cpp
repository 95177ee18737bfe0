// The port operations, forwarded to the backend bound at start-up.
#include "dlportio_bound.h"
#include "portio.h"

namespace portio {
namespace {
Backend *bound = nullptr;
}

bool readEnhancedConfig(uint32_t ecamOffset, uint32_t &value)
{
    return bound && bound->readEnhancedConfig(ecamOffset, value);
}

bool readEnhancedBlock(uint32_t ecamOffset, uint8_t *bytes, size_t size)
{
    return bound && bound->readEnhancedBlock(ecamOffset, bytes, size);
}

void bind(Backend &backend) { bound = &backend; }
void unbind() { bound = nullptr; }

std::string boundDescription()
{
    return bound ? bound->description() : "nothing: no backend is bound, every byte reads FF";
}

}  // namespace portio

void DlPortWritePortUlong(uint32_t port, uint32_t value)
{
    if (portio::bound)
        portio::bound->writePortUlong(port, value);
}

uint8_t DlPortReadPortUchar(uint32_t port)
{
    return portio::bound ? portio::bound->readPortUchar(port) : 0xFF;
}

uint32_t DlPortReadPortUlong(uint32_t port)
{
    return portio::bound ? portio::bound->readPortUlong(port) : 0xFFFFFFFFu;
}
