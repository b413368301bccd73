#pragma once
// One file added to a compose window. Records stay in the window's list until the window goes;
// removing the file's item only clears bActive, so that what Send attaches is every active
// record of the window, in the order they were added.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AttachmentRecord {
    std::string strPath;  // as added, leading white space removed
    std::string strTitle; // the file name shown under the icon
    std::uint32_t nSizeKB = 0;
    bool bActive = true;
    std::int32_t nItem = 0; // identifies the record's item in the list
    std::int32_t nOwnerSerial = 0;
};

using AttachmentList = std::vector<std::unique_ptr<AttachmentRecord>>;
