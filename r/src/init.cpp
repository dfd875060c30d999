// SPDX-License-Identifier: Apache-2.0
// The native routines R/ calls with .Call, registered so that no other symbol is looked up.

#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

extern "C" {
SEXP velmora_compute(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP velmora_most_threads();
SEXP velmora_scale_names();
SEXP velmora_builtin_scale(SEXP);
SEXP velmora_read_scale(SEXP);
SEXP velmora_scale_from_pks(SEXP, SEXP, SEXP);
SEXP velmora_scale_table();
SEXP velmora_modification_table();
SEXP velmora_table_run(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP velmora_fit_run(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP velmora_from_smiles(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
}

namespace {

// R's table holds every routine as one function type; the cast through void (*)() says that
// the type is R's to restore.
template <typename Function> DL_FUNC routine(Function *function)
{
    return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)()>(function));
}

const R_CallMethodDef kRoutines[] = {
    {"velmora_compute", routine(&velmora_compute), 10},
    {"velmora_most_threads", routine(&velmora_most_threads), 0},
    {"velmora_scale_names", routine(&velmora_scale_names), 0},
    {"velmora_builtin_scale", routine(&velmora_builtin_scale), 1},
    {"velmora_read_scale", routine(&velmora_read_scale), 1},
    {"velmora_scale_from_pks", routine(&velmora_scale_from_pks), 3},
    {"velmora_scale_table", routine(&velmora_scale_table), 0},
    {"velmora_modification_table", routine(&velmora_modification_table), 0},
    {"velmora_table_run", routine(&velmora_table_run), 9},
    {"velmora_fit_run", routine(&velmora_fit_run), 11},
    {"velmora_from_smiles", routine(&velmora_from_smiles), 9},
    {nullptr, nullptr, 0}};

} // namespace

extern "C" void R_init_velmora(DllInfo *info)
{
    R_registerRoutines(info, nullptr, kRoutines, nullptr, nullptr);
    R_useDynamicSymbols(info, FALSE);
    R_forceSymbols(info, TRUE);
}
