// For a promise's failure that is only logged.
export const warnError = (what: string) => (error: unknown) => console.warn(`${what}:`, error);
