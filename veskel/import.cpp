// The customer import. See import.h.
#include "veskel/import.h"

#include "platform/files/csv_driver.h"

namespace veskel {

namespace {

// The first 20 bytes of a 30-byte name, never half a character.
std::string_view cut(const rt::FixedString<30>& name) {
    const std::string_view all = name.view();
    return all.substr(0, files::utf8Fit(all, sizeof(CustomerRecord::FIRSTNAME)));
}

}  // namespace

std::string ImportCustomers(files::File& file, const ImportRecord& imp, CustomerQueue& queue) {
    file.open(files::kReadWrite | files::kDenyWrite);
    file.setStart();
    CustomerRecord& buf = queue.buffer();
    for (;;) {
        const bool read = file.next();
        queue.clear();
        if (!read) break;
        if (imp.NUMBER == 0) continue;
        buf.CUSTOMERNUMBER = queue.records() + 1;
        buf.FIRSTNAME = cut(imp.FIRSTNAME);
        buf.LASTNAME = cut(imp.LASTNAME);
        queue.add();
    }
    switch (file.error()) {
        case files::kEndOfFile:
        case files::kNotOpen:  // the open failed: nothing was there to import
            return {};
        case files::kNotDataFile:  // the detail names the line and what is wrong with it
            return file.name() + ", " + file.errorDetail() + "; the import stopped there";
        default:
            return file.name() + ": the import stopped: " + file.errorText();
    }
}

}  // namespace veskel
