// Korvel's version strings, kept in a section of their own in the
// executable file, where the about box reads them back from the disk (see
// base/VersionInfo.h for the layout). Only the program links this file:
// a library or a test program built without it has no version strings.

#define KORVEL_VERSION_NAME(name) "\\StringFileInfo\\040904e4\\" name "\0"

__attribute__((section(".korvel_version"), used)) static const char kVersionStrings[] =
    KORVEL_VERSION_NAME("CompanyName") "Velmora\0"
    KORVEL_VERSION_NAME("FileDescription") "Korvel the Drossbane, a POP3 mail watcher\0"
    KORVEL_VERSION_NAME("FileVersion") KORVEL_FILE_VERSION "\0"
    KORVEL_VERSION_NAME("InternalName") "korvel\0"
    KORVEL_VERSION_NAME("OriginalFilename") "korvel\0"
    KORVEL_VERSION_NAME("ProductName") "Korvel the Drossbane\0"
    KORVEL_VERSION_NAME("ProductVersion") KORVEL_FILE_VERSION "\0";
