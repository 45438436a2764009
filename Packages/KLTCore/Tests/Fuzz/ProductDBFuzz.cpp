// Protocol-buffer bytes: the wire-format reader down a few levels, and Battle.net's product.db.
#include "Fuzz/FuzzInput.h"
#include "RuntimeKit/Stores/BattleNet.h"
#include "RuntimeKit/Stores/Protobuf.h"

using namespace klt;

namespace {

void walk(const std::vector<Protobuf::Field>& fields, int depth) {
    for (const Protobuf::Field& field : fields) {
        field.string();
        field.doubleValue();
        if (depth < 6)
            if (auto inner = field.message())
                walk(*inner, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto fields = Protobuf::fields(bytes))
        walk(*fields, 0);
    for (const ProductDB::Product& product : ProductDB::products(bytes)) {
        product.matches("fenris");
        fuzz::require(!product.progress || (*product.progress >= 0 && *product.progress <= 1), "progress in 0…1");
    }
    return 0;
}
