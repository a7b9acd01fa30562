#pragma once
// KELV::GP::DeviceNotificationHelper: turns volume events into
// VolumeInfo::notifyChange calls (which do nothing until VolumeInfo is
// enabled). Stateless; the one instance is a constant-initialised global, so it
// may be handed to a watcher at any time.
#include "gp/DeviceNotificationListener.h"

namespace KELV::GP {

class DeviceNotificationHelper final : public DeviceNotificationListener {
public:
    constexpr DeviceNotificationHelper() = default;

    void onDeviceInterfaceArrival(const wchar_t* devicePath) override;
    void onDeviceInterfaceRemoval(const wchar_t* devicePath) override;
    // A letter becomes the drive "X:" (upper case) with that letter; a mount
    // point is its own drive, without letter. A null drive is ignored.
    void onDeviceChange(int flag, const wchar_t* drive) override;
};

extern DeviceNotificationHelper deviceNotificationHelper;

}  // namespace KELV::GP
