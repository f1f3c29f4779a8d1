// Print template settings, printable documents and their PDFs: the functions that add their commands'
// rows to the registry, which src/app/registry_all.cpp calls once each.
#pragma once

namespace korva {

class Registry;

void register_print_template_settings(Registry& registry);
void register_printable_document(Registry& registry);
void register_document_pdf(Registry& registry);

}  // namespace korva
