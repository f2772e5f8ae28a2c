// The optical drives' device and medium changes, from a libudev monitor on the block devices.
#include "uDiscBurner.h"

#include "uShellLog.h"

#include <QSocketNotifier>

#include <libudev.h>

namespace brs {

namespace {

// The constructor gets the udev context, the monitor and the notifier in turn and stops at the
// first that fails, so a set FNotifier alone proves that the whole chain stands; Working relies on
// this.
class TUdevDeviceSource : public TDeviceChangeSource {
public:
    explicit TUdevDeviceSource(QObject* Parent)
    {
        FUdev = udev_new();
        if (!FUdev) return;
        FMonitor = udev_monitor_new_from_netlink(FUdev, "udev");
        if (!FMonitor) return;
        // The filter has to be in place before receiving is enabled, or events of other devices
        // could already be queued.
        udev_monitor_filter_add_match_subsystem_devtype(FMonitor, "block", "disk");
        if (udev_monitor_enable_receiving(FMonitor) < 0) return;
        FNotifier = new QSocketNotifier(udev_monitor_get_fd(FMonitor), QSocketNotifier::Read, Parent);
        QObject::connect(FNotifier, &QSocketNotifier::activated, [this] { ReadEvent(); });
    }
    ~TUdevDeviceSource() override
    {
        // The notifier watches the monitor's descriptor, so it goes before the monitor is
        // released.
        delete FNotifier;
        if (FMonitor) udev_monitor_unref(FMonitor);
        if (FUdev) udev_unref(FUdev);
    }
    bool Working() const { return FNotifier != nullptr; }

private:
    static QString Property(udev_device* Device, const char* Name)
    {
        // libudev gives null for a property the device lacks; as an empty string it simply fails
        // the comparisons below.
        const char* value = udev_device_get_property_value(Device, Name);
        return value ? QString::fromLocal8Bit(value) : QString();
    }

    void ReadEvent()
    {
        // Takes one event for each activation; the notifier fires again while more are waiting.
        // The device comes with a reference, given back at the end.
        udev_device* device = udev_monitor_receive_device(FMonitor);
        if (!device) return;
        // Only optical drives.
        if (Property(device, "ID_CDROM") == QLatin1String("1")) {
            const QString action = QString::fromLocal8Bit(udev_device_get_action(device));
            TDeviceChange change;
            const char* node = udev_device_get_devnode(device);
            change.DevNode = node ? QString::fromLocal8Bit(node) : QString();
            if (action == QLatin1String("add") || action == QLatin1String("remove")) {
                change.Event = TDeviceChange::DevNodesChanged;
                Raise(change);
            } else if (action == QLatin1String("change")) {
                // A change event without ID_CDROM_MEDIA "1" counts as the medium's removal. With
                // it, a disc that has an ID_FS_TYPE arrives with HasFileSystem true, a blank one
                // with false.
                const bool media = Property(device, "ID_CDROM_MEDIA") == QLatin1String("1");
                change.Event = media ? TDeviceChange::MediaArrival : TDeviceChange::RemoveComplete;
                change.HasFileSystem = !Property(device, "ID_FS_TYPE").isEmpty();
                Raise(change);
            }
        }
        udev_device_unref(device);
    }

    udev* FUdev = nullptr;
    udev_monitor* FMonitor = nullptr;
    QSocketNotifier* FNotifier = nullptr;
};

}  // namespace

std::unique_ptr<TDeviceChangeSource> NewUdevDeviceSource(QObject* Parent)
{
    auto source = std::make_unique<TUdevDeviceSource>(Parent);
    if (!source->Working()) {
        qCInfo(lcShell, "no device monitor: udev cannot be reached");
        return nullptr;
    }
    return source;
}

}  // namespace brs
