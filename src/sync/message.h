/*
 * Every message the sync page handles, gathered in one variant. They are the learner's actions
 * (back, copy, paste, create or set a key, upload, download, switch sync off), the Tick that
 * drives the busy indicator, and the results that background jobs send back (SetKey, Done,
 * KeyFailed). Defaulted equality lets whole messages be compared.
 */
#pragma once

#include <string>
#include <variant>

namespace sync_page {

enum class Transfer { Upload, Download };

struct Back {
    bool operator==(const Back&) const = default;
};
struct CopyKey {
    bool operator==(const CopyKey&) const = default;
};
struct SetKey {
    // Taken as it came from the clipboard or the service; update stores it only when is_valid_key
    // accepts it, so empty or malformed text is dropped.
    std::string text;
    bool operator==(const SetKey&) const = default;
};
struct CreateKey {
    bool operator==(const CreateKey&) const = default;
};
struct PasteKey {
    bool operator==(const PasteKey&) const = default;
};
struct Upload {
    bool operator==(const Upload&) const = default;
};
struct Download {
    bool operator==(const Download&) const = default;
};
struct Tick {
    bool operator==(const Tick&) const = default;
};
// A transfer has ended; `error` is empty when it went through.
struct Done {
    // The job always fills in the kind it ran, so the status line names the right transfer.
    Transfer transfer = Transfer::Upload;
    std::string error;
    bool operator==(const Done&) const = default;
};
struct DisableSync {
    bool operator==(const DisableSync&) const = default;
};
// The service gave no key; `error` says why.
struct KeyFailed {
    std::string error;
    bool operator==(const KeyFailed&) const = default;
};

using SyncMessage = std::variant<Back, CopyKey, SetKey, CreateKey, PasteKey, Upload, Download, Tick,
                                 Done, DisableSync, KeyFailed>;

}  // namespace sync_page
