#pragma once
// Last-error codes of the project's storage objects (project, picture
// database, task, profile, running-task and picture lists).
enum ProjectError : int {
    PRJERR_OPEN = 11001,       // a file cannot be opened
    PRJERR_MAGIC = 11002,      // unknown magic
    PRJERR_FORMAT = 11003,     // a layout constant or record size does not match
    PRJERR_READ = 11004,       // the header task options cannot be read
    PRJERR_LIST = 11005,       // a list operation failed
    PRJERR_WRITE = 11006,      // a seek, write or flush failed
    PRJERR_DUPLICATE = 11007,  // a downloaded picture duplicates one of the project
    PRJERR_CANCELLED = 11008,  // the user cancelled an upgrade
};
