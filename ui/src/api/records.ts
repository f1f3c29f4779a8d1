// The shapes of the core's records as the UI sees them. The core's own
// records are generated from its record descriptions into records.gen.ts
// (written by the build, `ninja -C build`, before the UI is checked; the
// bundle needs none of it, since it holds only types); Rec is the record of a
// name, with which the generated command client types arguments and results.
// A record described nowhere is a plain object.
import type { RecordTypes } from './records.gen';

export type * from './records.gen';
export type { RecordTypes };

export type Rec<N extends string> = N extends keyof RecordTypes ? RecordTypes[N] : Record<string, unknown>;
