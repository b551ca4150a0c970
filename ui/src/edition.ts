// What the insurance edition shows of itself.
export const productName = 'Ferrowhistle — Insurance Edition';
export const tagline = 'Data-Protected Transcription';
