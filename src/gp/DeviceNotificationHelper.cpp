/*
 * Turns a volume event's drive string into a VolumeInfo::Volume and reports it to
 * VolumeInfo::notifyChange as Arrived or Removed. Interface arrivals and removals are ignored.
 */
#include "gp/DeviceNotificationHelper.h"

#include <string>

#include "gp/VolumeInfo.h"

namespace KELV::GP {

DeviceNotificationHelper deviceNotificationHelper;

void DeviceNotificationHelper::onDeviceInterfaceArrival(const wchar_t*) {}

void DeviceNotificationHelper::onDeviceInterfaceRemoval(const wchar_t*) {}

void DeviceNotificationHelper::onDeviceChange(int flag, const wchar_t* drive) {
    // An empty drive string is dropped like a null one, so no volume with an empty drive is ever
    // reported.
    if (!drive || drive[0] == L'\0')
        return;
    VolumeInfo::Volume volume;
    const wchar_t first = drive[0];
    const bool isLetter = (first >= L'A' && first <= L'Z') || (first >= L'a' && first <= L'z');
    // A letter alone or followed by a colon counts as a letter drive: "e", "E:" and "E:\" all
    // become "E:" with letter 'E', while "E\" takes the mount-point branch.
    if (isLetter && (drive[1] == L'\0' || drive[1] == L':')) {
        const wchar_t letter = first >= L'a' ? static_cast<wchar_t>(first - L'a' + L'A') : first;
        volume.drive = {letter, L':'};
        volume.letter = static_cast<std::uint32_t>(letter);
    } else {
        volume.drive = drive;
        // Trailing slashes go but a lone "/" stays: "/media/stick/" becomes "/media/stick".
        while (volume.drive.size() > 1 && volume.drive.back() == L'/')
            volume.drive.pop_back();
    }
    // Any non-zero flag means removal.
    VolumeInfo::notifyChange(flag != 0 ? VolumeInfo::Removed : VolumeInfo::Arrived, volume);
}

}  // namespace KELV::GP
