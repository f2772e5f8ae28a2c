// A scope in which the calling thread, even as root, meets file permissions as any user does, so that tests
// of read-only files and folders mean the same for everyone.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brs::test {

// Root writes into read-only folders; while this lives, the calling thread does not (its effective
// capabilities lose the override of file permissions), so permission tests mean the same for everyone.
class TNoPermissionOverride {
public:
    TNoPermissionOverride()
    {
        if (geteuid() != 0) return;
        if (syscall(SYS_capget, &FHeader, FSaved) != 0) return;
        __user_cap_data_struct lowered[2] = {FSaved[0], FSaved[1]};
        lowered[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH) | (1U << CAP_FOWNER));
        FActive = syscall(SYS_capset, &FHeader, lowered) == 0;
    }
    ~TNoPermissionOverride()
    {
        if (FActive) syscall(SYS_capset, &FHeader, FSaved);
    }

private:
    __user_cap_header_struct FHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct FSaved[2]{};
    bool FActive = false;
};

}  // namespace brs::test
