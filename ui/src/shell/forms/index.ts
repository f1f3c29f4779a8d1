// The form kit: labelled fields, error lines, the Save/Cancel row, and the
// amount and date inputs that read through the one format module.
export { ErrorLine, Field, type FieldProps } from './Field';
export { FormActions, type FormActionsProps } from './FormActions';
export { MoneyInput, readMoney, type MoneyInputProps } from './MoneyInput';
export { DateInput, type DateInputProps } from './DateInput';
