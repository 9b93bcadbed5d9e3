#include "data_provider/write.h"

namespace data_provider {

std::uint32_t insert_returning_id(Statement& insert) {
    if (!insert.step()) throw StorageError("the insert returned no id");
    std::uint32_t id = insert.column_id(0);
    insert.run();
    // Id 0 is reserved for "not stored"; a row that got it could never be updated or deleted.
    if (id == 0) throw StorageError("the insert returned id 0");
    return id;
}

}  // namespace data_provider
