// The one module that turns the core's integer units and ISO dates into text
// and reads text back into them.
export * from './numbers';
export * from './dates';
export * from './states';
export * from './roles';
