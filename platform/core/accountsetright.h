#pragma once

/** Rights of a user on an account set, as bits ("L_GRANT" of the account-set lists). */
namespace AccountSetRight {
enum : int {
    Edit = 1, // edit and undo
    Delete = 2,
    Verify = 4,
    Confirm = 8,
};
} // namespace AccountSetRight
