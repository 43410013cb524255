export async function syncFromStorage(): Promise<void> {}

export async function loadAllKeys(): Promise<void> {}
