#pragma once
// KELV::GP::DeviceNotificationListener: what a source of device events (such
// as MountWatcher) tells. Called on the source's own thread.

namespace KELV::GP {

class DeviceNotificationListener {
public:
    // A device that is not a volume appeared or went away (`devicePath` names it).
    virtual void onDeviceInterfaceArrival(const wchar_t* devicePath) = 0;
    virtual void onDeviceInterfaceRemoval(const wchar_t* devicePath) = 0;
    // A volume came (`flag` 0) or went (non-zero). `drive` is a drive letter
    // ("E", also "E:" or "E:\") or a mount point ("/media/stick").
    virtual void onDeviceChange(int flag, const wchar_t* drive) = 0;

protected:
    ~DeviceNotificationListener() = default;
};

}  // namespace KELV::GP
