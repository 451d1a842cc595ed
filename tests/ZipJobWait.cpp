// Apart from the other helpers: only the programs that link the plug-in's
// layer use it.
#include "TestSupport.h"

#include "plugin/ZipExports.h"
#include "plugin/ZipTypes.h"

#include <chrono>
#include <thread>

int WaitForZipJob()
{
    for (int i = 0; i < 12000; ++i) {
        int nStatus = GetZipStatus();
        if (nStatus != ZIP_STATUS_RUNNING)
            return nStatus;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return GetZipStatus();
}
