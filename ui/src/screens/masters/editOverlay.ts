// How an edit form becomes an update: the stored record, with only the
// fields the user changed taken from the converted form. A form shows fewer
// fields than the record holds, and reads some of them back in a normal form
// (trimmed, upper-cased, rounded to the form's precision), so building the
// update from the form alone would lose or rewrite what the user never
// touched. Each row of the map names the form fields that decide a group of
// record fields: when any of them changed, the whole group is taken from the
// converted form.
export type FieldMap<F, R> = readonly [readonly (keyof F)[], readonly (keyof R)[]][];

// The stored record with the fields the form changed laid over it.
export function overlayChanges<F, R extends object>(
  stored: R,
  converted: Partial<R>,
  initial: F,
  form: F,
  map: FieldMap<F, R>,
): R {
  const next = { ...stored };
  for (const [formKeys, recordKeys] of map) {
    if (formKeys.some((key) => form[key] !== initial[key])) {
      for (const key of recordKeys) next[key] = converted[key] as R[keyof R];
    }
  }
  return next;
}

