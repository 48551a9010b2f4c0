#pragma once
#include <libsecret/secret.h>

namespace lumo {

// The items' schema: attributes {service, account} only, without a schema-name match, so
// other tools ("secret-tool lookup service mx.tovel.lumo account …") find the same items.
const SecretSchema* keyringSchema();

}  // namespace lumo
