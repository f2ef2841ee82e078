// The passes of the run, in the order the driver calls them, and the reading of
// one line as every pass takes it.
#pragma once

namespace kestral {

/// Opens the source under `name`, or `name` followed by ".ASM"; stops with
/// "File not found", or for a source that is no plain file; a source that
/// exists but cannot be read ends the run with the run-time report.
void OpenSource(const char* name);

/// Pass 1: reads the source once, keeps every statement (state.Statements) and
/// puts every line's label into the LabelTable.
void CollectLabels();
/// Pass 2: places the labels, sizing every kept statement when there is a label.
void LocateLabels();
/// Pass 3: encodes every kept statement into the code target and the listing.
void Assemble();

/// Reads the next line of the source as pass 1 takes it: keeps its statement
/// and sets its fields and class, the equates its operands name (once the
/// labels are collected), then the operands' spelling.
void ReadStatement();

}  // namespace kestral
