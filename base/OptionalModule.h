#pragma once
// Parts of Korvel that only some users need (OpenSSL for a secure
// connection, Qt Network for an OAuth2 sign-in) are built as modules and
// loaded the first time they are needed, so a Korvel that never needs them
// does not carry their libraries in memory. A module lies beside the program
// and is found through the program's run path ($ORIGIN), the way libsayloom
// is; once loaded it stays for the rest of the run (OpenSSL and Qt keep
// state that does not survive an unload).
//
//     auto* create = reinterpret_cast<Factory*>(ModuleEntry("libkorvel_tls.so", "korvel_create_tls", &error));

#include <QString>

namespace korvel {

// The address of the function symbol in the module fileName (a bare file
// name, looked for where the program's libraries are), loading the module
// on the first call. nullptr when the module or the symbol is missing;
// error then says which and why.
void* ModuleEntry(const char* fileName, const char* symbol, QString* error);

} // namespace korvel
