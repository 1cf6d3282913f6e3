import { afterEach, describe, expect, it } from 'vitest'
import { hasWords, setWordsLanguage } from '@/app/functions/words'
import { failureTopics, failureWords } from './index'

afterEach(() => setWordsLanguage('en'))

describe('failureWords', () => {
  it.each([
    ['a file problem by its kind', { kind: 'changed' }, 'The file was changed by another program.'],
    ['a file problem with its field', { kind: 'notEncodable', character: '€' }, 'The character “€” cannot be saved in the file’s encoding.'],
    ['an io problem by the system’s text', { kind: 'io', message: 'Permission denied' }, 'Permission denied'],
    ['an io problem without a text', { kind: 'io', message: ' ' }, 'An unknown error occurred.'],
    ['an unknown kind by its message', { kind: 'strange', message: 'It broke.' }, 'It broke.'],
    ['a short key from the host', 'notWeb', 'The address is not a web address.'],
    ['a text from the host as it stands', 'Die Datei fehlt.', 'Die Datei fehlt.'],
    ['an empty text', '', 'An unknown error occurred.'],
    ['a script error by its message', new TypeError('x is undefined'), 'x is undefined'],
    ['a key thrown as an error', new Error('tooLarge'), 'The file is too large.'],
    ['anything else', 42, 'An unknown error occurred.'],
    ['nothing', null, 'An unknown error occurred.'],
  ])('%s', (_name, failure, words) => {
    expect(failureWords(failure)).toBe(words)
  })

  it('speaks the interface language', () => {
    setWordsLanguage('de')
    expect(failureWords({ kind: 'folder' })).toBe('Das ist ein Ordner, keine Datei.')
  })
})

// The word tables' own test holds German and Japanese to the English keys.
it('has a title for every topic', () => {
  for (const topic of failureTopics) expect(hasWords(`messages.failure.${topic}`), topic).toBe(true)
})
