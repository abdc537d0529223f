#pragma once

#include <pybind11/pybind11.h>

// The areas of the module, each defined in its own source: module.cpp calls them in this order,
// as each may use the names of those before it.
namespace sorv::python {

namespace py = pybind11;

/// sorv.NoAttributeError, and the OSError of every failure (errors.cpp).
void defineErrors(py::module_& module);
/// sorv.Value (values.cpp).
void defineValues(py::module_& module);
/// sorv.get, set, list, remove, rename and sorv.Attribute (calls.cpp).
void defineCalls(py::module_& module);
/// sorv.Query and sorv.QuerySyntaxError (query.cpp).
void defineQuery(py::module_& module);
/// sorv.find, sorv.Hit and the generator it gives (find.cpp).
void defineFind(py::module_& module);

}  // namespace sorv::python
