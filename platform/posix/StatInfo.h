// A stat record as the platform's file description.
#pragma once

#include "platform/File.h"

#include <sys/stat.h>

// Fills the platform's file description from a stat or lstat record; a link shows up as
// TZ_FILE_LINK only when the record came from lstat, since stat follows it.
inline void TzFileInfoFromStat(const struct stat& st, TzFileInfo* pInfo)
{
    pInfo->nVolume = (uint64_t)st.st_dev;
    pInfo->nIndex = (uint64_t)st.st_ino;
    pInfo->nSize = (uint64_t)st.st_size;
    // The cast to 64 bits comes before the product, which would overflow a 32-bit time_t. 2 s and
    // 5 ns give 2000000005.
    pInfo->nModified = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    pInfo->nAccessed = (int64_t)st.st_atim.tv_sec * 1000000000 + st.st_atim.tv_nsec;
    pInfo->nKind = S_ISREG(st.st_mode)   ? TZ_FILE_REGULAR
                   : S_ISLNK(st.st_mode) ? TZ_FILE_LINK
                   : S_ISDIR(st.st_mode) ? TZ_FILE_DIRECTORY
                                         : TZ_FILE_OTHER;
    // The mask drops the file type bits, which nKind already carries.
    pInfo->nMode = (UINT)(st.st_mode & 07777);
    pInfo->nOwner = (UINT)st.st_uid;
    pInfo->nGroup = (UINT)st.st_gid;
}
