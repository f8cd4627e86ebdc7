#pragma once
// The app's own screens in the class registry, by the qualified names that the page table and
// the artwork use.
namespace classFolder {

void registerScreenClasses();

}  // namespace classFolder
