// The form kit: labelled fields, error lines, the Save/Cancel row, the amount
// and date inputs that read through the one format module, and the warning
// of a GSTIN that names another state, a list's filter by a closed set, and
// the line that says where a saved file went.
export { CheckedControl, ErrorLine, Field, type FieldProps } from './Field';
export { ChoiceFilter } from './ChoiceFilter';
export { FormActions, type FormActionsProps } from './FormActions';
export { MoneyInput, readMoney, type MoneyInputProps } from './MoneyInput';
export { DateInput, type DateInputProps } from './DateInput';
export { GstinStateWarning, focusStateField, type GstinStateWarningProps } from './GstinStateWarning';
export { StateSelect, type StateSelectProps } from './StateSelect';
export { focusFirstInvalid, hasFieldErrors, useFieldErrors, type FieldErrorState, type FieldErrors } from './fieldErrors';
export { firstFieldRef, focusFirstField } from './focusFirstField';
export { submitOnSaveKeys } from './saveKey';
export { SaveNoteLine, saveNoteOf, type SaveNote } from './SaveNoteLine';
